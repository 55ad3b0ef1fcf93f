#pragma once
// Where the shown forms' controls and menu titles lie, for programs that work the real windows
// from outside (the X-session drivers of the tests): with test hooks compiled in and
// MW_CONTROL_MAP_DIR naming a folder, every shown form keeps a file there, named by its window's
// X id, of lines
//     form <form name>
//     control <index> <x> <y> <width> <height> <name>
//     menu -1 <x> <y> <width> <height> <title without its access-key mark>
//     tab <index> <x> <y> <width> <height> <tab strip's name>
//     button <index> <x> <y> <width> <height> <toolbar's name>
// in pixels from the window's corner, visible controls only (a tab strip's tabs and a toolbar's shown
// buttons by their index from 1, as the program counts them), rewritten whenever it changes.
// Without test hooks, or without the variable, nothing is written.

namespace forms::detail {

// Called whenever a form is shown: starts keeping the maps with the first one.
void keepControlMaps();

} // namespace forms::detail
