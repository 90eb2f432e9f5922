// Written by bench/match_fit.py from the tuning halves of bench/match's
// labelled sets; rerun it rather than edit this.
#include "match/confidence.h"

namespace glyforge::match {

const confidence_model fitted_model = {
    {
        0.2559317f, 0.0f, 64.7506f, 0.0f, 3.657207f, 0.249827f, 12.21584f, 24.74676f, 43.78376f,
        0.2118187f, 0.2722805f, -3.737733f, -2.382228f, -0.3888607f, 0.1105073f, -0.01594804f,
        0.09487889f, 0.07229022f, 0.2212924f, -2.293958f, 4.076748f, 0.06879292f, -0.007558994f,
        -0.3355057f, -1.103413f, -0.1964903f, 4.509035f, 3.372308f, 2.538924f, 1.202554f, -10.51623f,
        0.1430786f
    },
    -27.65502f,
    6.38f, 1.13f, 0.96f,
    6.25f, 6.25f, 0.968f,
};

}  // namespace glyforge::match
