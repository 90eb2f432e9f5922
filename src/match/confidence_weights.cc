// Written by bench/match_fit.py from the tuning halves of bench/match's
// labelled sets; rerun it rather than edit this.
#include "match/confidence.h"

namespace glyforge::match {

const confidence_model fitted_model = {
    {
        0.2878462f, 0.0f, 64.97578f, 0.0f, 5.866221f, 0.2769292f, 10.30336f, 16.60408f, 61.66871f,
        0.05941787f, 0.04990874f, -3.269421f, -4.154582f, -0.4937925f, -0.2418883f, -0.02099181f,
        0.07796904f, 0.1391087f, 0.1290766f, -0.03908235f, 5.1194f, 0.3164133f, 0.5414001f,
        -0.3478749f, -1.006462f, 0.06087065f, 3.848197f, 3.066424f, 1.707996f
    },
    -18.90099f,
    5.74f, 3.58f, 0.958f,
    3.32f, 3.32f, 0.97f,
};

}  // namespace glyforge::match
