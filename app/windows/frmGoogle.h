#pragma once
// The web map window: the web map service's start page (the setting WebMapAddress) in an embedded
// browser. It has no tie to the map control or the loaded files. Only http and https addresses
// are loaded; a build without Qt WebEngine shows the address with a button that opens it in the
// user's browser.
#include <memory>
#include <string>

#include "platform/forms/forms.h"

class QWidget;

namespace mapwright {

// Whether the address is one the window loads: http or https with a host.
bool IsWebMapAddress(const std::string& address);
// Whether this build embeds a browser and its module is there to load.
bool WebMapEmbedsBrowser();

class frmGoogleForm : public forms::Form {
public:
    frmGoogleForm();
    ~frmGoogleForm() override;

    forms::Label lblAddress{this, "lblAddress"};
    forms::CommandButton cmdOpen{this, "cmdOpen"};

    // The page the browser shows (empty when none loaded or without a browser).
    std::string shownAddress() const;
    // The embedded browser's widget (a QWebEngineView from the browser module), or nullptr.
    QWidget* browserWidget() const;

protected:
    void Form_Load() override;

private:
    struct Browser;
    std::unique_ptr<Browser> browser_;
};

inline forms::DefaultInstance<frmGoogleForm> frmGoogle;

} // namespace mapwright
