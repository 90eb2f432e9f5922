// Written by bench/match_fit.py from the tuning halves of bench/match's
// labelled sets; rerun it rather than edit this.
#include "match/confidence.h"

namespace glyforge::match {

const confidence_model fitted_model = {
    {
        0.2917158f, 0.0f, 64.23608f, 0.0f, 6.267788f, 0.2718686f, 9.576059f, 17.15528f, 62.93814f,
        0.05949904f, 0.04821567f, -3.19166f, -4.101916f, -0.4983966f, -0.2573358f, -0.0223733f,
        0.07785121f, 0.1330569f, 0.1957255f, 0.02390282f, 5.196929f, 0.3306386f, 0.5399342f,
        -0.3479683f, -0.9728499f, 0.05876514f, 3.58484f, 2.812353f, 1.512616f, 0.8366481f, -11.26379f,
        0.03791377f
    },
    -19.06431f,
    6.08f, 3.64f, 0.958f,
    6.03f, 6.03f, 0.9f,
};

}  // namespace glyforge::match
