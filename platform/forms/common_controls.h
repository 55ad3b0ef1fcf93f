#pragma once
// The common controls the windows are built from besides the list view: Toolbar (buttons by
// 1-based index or key, check buttons, a drop-down menu, normal and hot pictures), StatusBar
// (one simple text), ProgressBar, Slider and TabStrip. Events follow the event rule
// (event_rule.h) with these exceptions: a toolbar's ButtonClick comes only from the user; a
// slider raises Scroll while its thumb is dragged, one Change when it is let go and a Change for
// every other move (keys, the wheel once it has the focus, a press on the track, which pages once
// at once). The wheel never turns a tab strip's pages.
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/event_rule.h"
#include "platform/forms/scroll_bar.h"

class QAction;
class QMenu;
class QProgressBar;
class QSlider;
class QStatusBar;
class QTabBar;
class QToolBar;
class QToolButton;

namespace forms {

class ImageList;
class Toolbar;
class TabStrip;

enum ToolbarButtonStyleConstants : int {
    tbrDefault = 0,
    tbrCheck = 1,
    tbrButtonGroup = 2,
    tbrSeparator = 3,
    tbrPlaceholder = 4,
    tbrDropdown = 5,
};
enum ValueConstants : int { tbrUnpressed = 0, tbrPressed = 1 };

class ButtonMenu {
public:
    const std::string& Key() const { return key_; }
    std::string Text() const { return text_; }
    int Index() const { return index_; }
    std::string Tag;

private:
    friend class ToolbarButton;
    ButtonMenu(std::string key, std::string text, int index)
        : key_(std::move(key)), text_(std::move(text)), index_(index)
    {
    }
    std::string key_;
    std::string text_;
    int index_;
};

class ToolbarButton {
public:
    const std::string& Key() const { return key_; }
    int Index() const;
    int Style() const { return style_; }
    std::string Caption() const;
    void Caption(const std::string& caption);
    std::string ToolTipText() const;
    void ToolTipText(const std::string& text);
    // A check button's state (tbrUnpressed, tbrPressed); never raises ButtonClick.
    int Value() const;
    void Value(int value);
    bool Enabled() const;
    void Enabled(bool enabled);
    bool Visible() const;
    void Visible(bool visible);
    // 1-based index of the toolbar's image lists; 0 shows none.
    int Image() const { return image_; }
    void Image(int index);
    // The drop-down menu of a tbrDropdown button.
    ButtonMenu& AddButtonMenu(const std::string& key, const std::string& text);
    int ButtonMenuCount() const { return static_cast<int>(menus_.size()); }
    std::string Tag;

    QAction* action() const { return action_; }

private:
    friend class Toolbar;
    ToolbarButton(Toolbar& bar, std::string key, int style);
    Toolbar& bar_;
    std::string key_;
    int style_;
    int image_ = 0;
    QAction* action_;
    QMenu* menu_ = nullptr;
    std::vector<std::unique_ptr<ButtonMenu>> menus_;
};

class Toolbar : public Control {
public:
    Toolbar(ControlParent* parent, std::string name, int index = -1);
    ~Toolbar() override;

    // Before button `index` (1-based; 0 appends). Error 35602 when the key is taken.
    ToolbarButton& AddButton(int index = 0, const std::string& key = {}, const std::string& caption = {},
        int style = tbrDefault, int image = 0);
    void RemoveButton(int index);
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    // Error 35600 outside 1 to ButtonCount, 35601 for an unknown key.
    ToolbarButton& Buttons(int index) const;
    ToolbarButton& Buttons(const std::string& key) const;
    void ImageList(forms::ImageList* images);
    void HotImageList(forms::ImageList* images);
    // The size of every button, in the container's units. Once set, the buttons have exactly
    // that size and touch each other with no margin, so n buttons fill n times the width; unset,
    // a button is as large as its picture and caption need.
    float ButtonWidth() const;
    void ButtonWidth(float width);
    float ButtonHeight() const;
    void ButtonHeight(float height);

    std::function<void(ToolbarButton& Button)> ButtonClick;
    std::function<void(ButtonMenu& ButtonMenu)> ButtonMenuClick;

    QToolBar* bar() const;

private:
    friend class ToolbarButton;
    void refreshIcons();
    void refreshIcon(ToolbarButton& button);
    void fitButtons();
    void fitButton(QWidget* button) const;
    QWidget* firstButtonWidget() const;
    void userClicked(ToolbarButton& button);
    void userChoseMenu(ButtonMenu& menu);

    std::vector<std::unique_ptr<ToolbarButton>> buttons_;
    forms::ImageList* images_ = nullptr;
    forms::ImageList* hotImages_ = nullptr;
    // Pixels; 0 leaves the size to the button.
    int buttonWidth_ = 0;
    int buttonHeight_ = 0;
};

class StatusBar : public Control {
public:
    StatusBar(ControlParent* parent, std::string name, int index = -1);
    std::string SimpleText() const { return text_; }
    void SimpleText(const std::string& text);

private:
    QStatusBar* bar() const;
    std::string text_;
};

class ProgressBar : public Control {
public:
    ProgressBar(ControlParent* parent, std::string name, int index = -1);
    float Min() const;
    void Min(float value);
    float Max() const;
    void Max(float value);
    float Value() const;
    // Min to Max, else error 380.
    void Value(float value);

private:
    QProgressBar* bar() const;
};

enum TickStyleConstants : int { sldBottomRight = 0, sldTopLeft = 1, sldBoth = 2, sldNoTicks = 3 };

class Slider : public RangeControl {
public:
    Slider(ControlParent* parent, std::string name, int index = -1);
    void TickFrequency(int step);
    void TickStyle(int style);

    std::function<void()> Click;

    QSlider* slider() const;

protected:
    void onMouse(QEvent::Type type, int button, int shift, double xPixels, double yPixels) override;
};

class Tab {
public:
    const std::string& Key() const { return key_; }
    std::string Caption() const;
    void Caption(const std::string& caption);
    int Index() const;
    std::string Tag;

private:
    friend class TabStrip;
    Tab(TabStrip& strip, std::string key) : strip_(strip), key_(std::move(key)) { }
    TabStrip& strip_;
    std::string key_;
};

class TabStrip : public Control {
public:
    TabStrip(ControlParent* parent, std::string name, int index = -1);
    ~TabStrip() override;
    // Before tab `index` (1-based; 0 appends).
    Tab& AddTab(int index = 0, const std::string& key = {}, const std::string& caption = {});
    void RemoveTab(int index);
    int TabCount() const { return static_cast<int>(tabs_.size()); }
    Tab& Tabs(int index) const;
    Tab& Tabs(const std::string& key) const;
    // The selected tab (nullptr when there is none); selecting one in code raises Click when
    // the selection changes.
    Tab* SelectedItem() const;
    void SelectedItem(Tab& tab);

    std::function<void()> Click;

    QTabBar* tabBar() const;

private:
    friend class Tab;
    std::vector<std::unique_ptr<Tab>> tabs_;
    ValueEvent<int> selected_{-1};
};

} // namespace forms
