// Written by bench/match_fit.py from the tuning halves of bench/match's
// labelled sets; rerun it rather than edit this.
#include "match/confidence.h"

namespace glyforge::match {

const confidence_model fitted_model = {
    {
        0.2685163f, 0.0f, 62.54479f, 0.0f, 3.606097f, 0.2317406f, 11.70832f, 23.5658f, 45.7838f,
        0.2023998f, 0.3920523f, -3.958691f, -2.441177f, -0.3753918f, 0.0435095f, -0.02336428f,
        0.08907411f, 0.07357701f, 0.09925076f, -1.851507f, 3.330645f, 0.0182866f, 0.3151059f,
        -0.3397915f, -0.9045086f, -0.2110682f, 4.632489f, 3.890372f, 2.713333f, 1.171327f, -10.43118f,
        0.6772405f, 0.0f, 0.0f
    },
    -27.34784f,
    6.37f, 1.07f, 0.958f,
    6.27f, 6.27f, 0.968f,
};

}  // namespace glyforge::match
