#pragma once
// The keys of the window's main actions, beside Tab, Enter and Space on the focused
// element: F5 asks for the tree and Ctrl+Enter (either Enter) for the route length
// from anywhere in the window; Insert adds the chosen house to the route from the
// tree or the house list, where the address is chosen. Each button's tooltip names
// its key. Once a tree arrives, the focus goes to it from the host or port field or
// a button, where it was only on the way there.
class TForm1;

namespace windowkeys {

// Binds the keys to the window's buttons, which do the work, and sets the tooltips.
void bind(TForm1& form);

} // namespace windowkeys
