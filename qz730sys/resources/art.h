// The artwork generator's drawers: one function per bitmap resource (or frame group), drawing frame
// `frame` into a cleared w x h surface. Transparent parts stay black (0, 0, 0) or, for alpha bitmaps,
// fully transparent; the generator then brings the picture to the bitmap's depth.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace qz730::art {

using Drawer = void (*)(cairo_t* cr, int frame, int width, int height);

// The drawer of a resource group by its first id, or null.
Drawer ins_drawer(std::uint32_t first_id);    // ins and msu
Drawer hsi_drawer(std::uint32_t first_id);    // hsi, gpws and the sound gauge's marker
Drawer radar_drawer(std::uint32_t first_id);  // radar, radar_controls, wiper and wiperswitch

}  // namespace qz730::art
