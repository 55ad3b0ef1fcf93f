#pragma once
// File > Print: the 2-D view on one page of the printer the user chooses, through the print
// dialog; the control draws the page (startprint).

namespace mapwright {

void mnuPrint_Click();

} // namespace mapwright
