// Written by bench/match_fit.py from the tuning halves of bench/match's
// labelled sets; rerun it rather than edit this.
#include "match/confidence.h"

namespace glyforge::match {

const confidence_model fitted_model = {
    {
        0.1386632f, 0.0f, 32.02518f, 0.0f, 6.133783f, 0.1702478f, 0.0f, 9.760872f, 34.91449f,
        -0.07100365f, 0.06539383f, -3.062257f, -1.031465f, -0.2060913f, -0.3271894f, 0.00597989f,
        0.1054765f, 0.07573417f, 0.4024502f, -2.357115f, 5.21494f, 0.221285f, 0.3680903f, -0.165184f,
        -0.934847f, -0.543883f, 0.8891503f, 1.903168f, -1.612043f, 0.6890565f, -13.00521f, -3.635229f,
        -0.1514343f, 0.05674765f
    },
    -7.37476f,
    5.81f, -1.86f, 0.956f,
    6.68f, 6.68f, 0.9f,
    7.92f, 6.68f,
};

}  // namespace glyforge::match
