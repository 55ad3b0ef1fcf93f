#pragma once
// Windows that the user may make taller or shorter but never wider or narrower: their left and
// right edges are inert and their corners resize only vertically. A window is added at its load
// and may be removed at its unload; one added again without removal gets a further record, and
// the last record of a window wins.
namespace forms {
class Form;
}

namespace mapwright {

void SubclassForm(forms::Form& form);
// Gives the window back its horizontal resizing; nothing for a window that was never added.
void UnsubclassForm(forms::Form& form);
// Records in the table (windows that were never removed stay counted).
int SubclassRecordCount();

} // namespace mapwright
