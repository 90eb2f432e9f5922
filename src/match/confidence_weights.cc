// Written by bench/match_fit.py from the tuning halves of bench/match's
// labelled sets; rerun it rather than edit this.
#include "match/confidence.h"

namespace glyforge::match {

const confidence_model fitted_model = {
    {
        0.2675358f, 0.0f, 62.48864f, 0.0f, 3.588756f, 0.2319592f, 11.5862f, 23.43868f, 45.66595f,
        0.2010904f, 0.3863165f, -3.954584f, -2.37648f, -0.3784399f, 0.04854275f, -0.02265618f,
        0.08735787f, 0.0732515f, 0.09337611f, -1.843431f, 3.370924f, 0.01227044f, 0.3205793f,
        -0.3391444f, -0.9049195f, -0.2219472f, 4.636175f, 3.923441f, 2.784219f, 1.171717f, -10.47933f,
        0.6448423f, -0.5321513f, 0.3497875f
    },
    -27.30578f,
    6.01f, 2.67f, 0.952f,
    6.23f, 6.23f, 0.968f,
    8.1f, 6.23f,
};

}  // namespace glyforge::match
