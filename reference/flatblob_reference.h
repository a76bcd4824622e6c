// flatblob_reference.h - the first, straightforward field kernel of flatblob,
// kept as the reference the fast kernel must match bit for bit.
#pragma once

#include "flatblob.h"

namespace flatblob_reference {

// Field evaluation and blocks into the state's draw_buffer, every lattice
// point summed at extended precision, exactly as the effect defines it.
void evaluate_field_and_blocks(flatblob::State& state);

}  // namespace flatblob_reference
