/*
 * Builds a toolbar, status bar, progress bar, slider and tab strip on top of Qt widgets and gives
 * them 1-based collections, keys and runtime errors. Each control hands its Qt widget to the
 * Control base and casts it back when needed. Toolbar buttons and tabs live in vectors of owned
 * objects that must keep the same order as the Qt side, so adding and removing changes both
 * together. Qt signals and mouse events lead to the handlers through fire(), while changes made by
 * code block signals or go through selected_, so that they are not taken for the user's. Bad
 * indexes, keys and values raise before anything is changed.
 */
#include "platform/forms/common_controls.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProxyStyle>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/image_list.h"

namespace forms {
namespace {

// A 1-based position for inserting into a collection of `count`: 0 appends.
size_t collectionInsertPoint(const Control& owner, int index, size_t count)
{
    // A negative index is caught first, because the cast to size_t would turn it into a huge
    // number.
    if (index < 0 || static_cast<size_t>(index) > count + 1)
        Raise(vbErrIndexOutOfBounds, owner.Name());
    // With 3 items, index 1 gives offset 0, index 4 gives 3 and 0 gives 3 as well, so both of the
    // last two append; 5 has already raised.
    return index == 0 ? count : static_cast<size_t>(index - 1);
}

// Valid indexes run from 1 to size, so any index into an empty collection raises. The reference
// points at the owned object, not the vector slot, and survives later inserts.
template <class T>
T& collectionItem(const Control& owner, const std::vector<std::unique_ptr<T>>& items, int index)
{
    if (index < 1 || static_cast<size_t>(index) > items.size())
        Raise(vbErrIndexOutOfBounds, owner.Name());
    return *items[static_cast<size_t>(index - 1)];
}

// Keys match exactly, case included, and the first match in order wins. Several items may have an
// empty key, so looking one up by an empty key yields the first of them.
template <class T>
T& collectionItem(const Control& owner, const std::vector<std::unique_ptr<T>>& items, const std::string& key)
{
    for (const auto& item : items)
        if (item->Key() == key)
            return *item;
    Raise(vbErrElementNotFound, owner.Name());
}

// Finds the item by address, not by key, and returns its 1-based position, or 0 when the
// collection does not hold it. Positions are not stored in the items, so they stay right after
// inserts and removals.
template <class T>
int collectionIndexOf(const std::vector<std::unique_ptr<T>>& items, const T* item)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item)
            return static_cast<int>(i) + 1;
    return 0;
}

// Called before the new item is stored; otherwise the item would clash with its own key. Empty
// keys are exempt, so any number of items can go without one.
template <class T>
void requireUniqueKey(const Control& owner, const std::vector<std::unique_ptr<T>>& items, const std::string& key)
{
    if (key.empty())
        return;
    for (const auto& item : items)
        if (item->Key() == key)
            Raise(vbErrKeyNotUnique, owner.Name());
}

} // namespace

// ---- Toolbar ---------------------------------------------------------------------------------

ToolbarButton::ToolbarButton(Toolbar& bar, std::string key, int style)
    : bar_(bar), key_(std::move(key)), style_(style), action_(new QAction(bar.bar()))
{
    // Separators and placeholders both become Qt separators. The sizing code later tells them from
    // real buttons by asking the action, not the style.
    action_->setSeparator(style == tbrSeparator || style == tbrPlaceholder);
    action_->setCheckable(style == tbrCheck || style == tbrButtonGroup);
    // A click on the button raises ButtonClick; a state set in code never does (QAction's
    // triggered comes only from activation).
    QObject::connect(action_, &QAction::triggered, [this] { bar_.userClicked(*this); });
}

// Returns 0 while the button is not in the bar's vector, as during its own construction.
int ToolbarButton::Index() const { return collectionIndexOf(bar_.buttons_, this); }
std::string ToolbarButton::Caption() const { return action_->text().toStdString(); }
void ToolbarButton::Caption(const std::string& caption)
{
    action_->setText(QString::fromStdString(caption));
    // The bar has a widget for the action only once the action is inserted, so a caption set
    // earlier would change the text but not the button style. A separator's widget is no
    // QToolButton and is left alone.
    if (QWidget* w = bar_.bar()->widgetForAction(action_))
        if (auto* tool = qobject_cast<QToolButton*>(w))
            tool->setToolButtonStyle(caption.empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
}
// With no tip of its own set, Qt answers with a tip derived from the action's text, so this can be
// non-empty although no tip was given.
std::string ToolbarButton::ToolTipText() const { return action_->toolTip().toStdString(); }
void ToolbarButton::ToolTipText(const std::string& text) { action_->setToolTip(QString::fromStdString(text)); }
int ToolbarButton::Value() const { return action_->isChecked() ? tbrPressed : tbrUnpressed; }
void ToolbarButton::Value(int value)
{
    // Only the two named states are accepted; another number raises and leaves the button as it
    // was.
    if (value != tbrUnpressed && value != tbrPressed)
        Raise(vbErrInvalidProperty, bar_.Name());
    // Holds back the action's signals, toggled among them, until the method returns.
    QSignalBlocker quiet(action_);
    action_->setChecked(value == tbrPressed);
}
bool ToolbarButton::Enabled() const { return action_->isEnabled(); }
void ToolbarButton::Enabled(bool enabled) { action_->setEnabled(enabled); }
bool ToolbarButton::Visible() const { return action_->isVisible(); }
void ToolbarButton::Visible(bool visible) { action_->setVisible(visible); }
void ToolbarButton::Image(int index)
{
    // The index is stored unchecked, so it may be set before an image list is assigned;
    // refreshIcon draws a picture once the index fits a list.
    image_ = index;
    bar_.refreshIcon(*this);
}

// Adds an entry at the end of the button's menu and returns it. The first call creates the menu;
// later calls reuse it. The key is not checked for uniqueness.
ButtonMenu& ToolbarButton::AddButtonMenu(const std::string& key, const std::string& text)
{
    if (!menu_) {
        menu_ = new QMenu(bar_.bar());
        action_->setMenu(menu_);
        if (auto* tool = qobject_cast<QToolButton*>(bar_.bar()->widgetForAction(action_)))
            tool->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // The size is read before the push, so the first entry gets index 1 and the third gets 3. The
    // constructor is private and reached through friendship, which rules out std::make_unique.
    menus_.push_back(std::unique_ptr<ButtonMenu>(new ButtonMenu(key, text, static_cast<int>(menus_.size()) + 1)));
    ButtonMenu& added = *menus_.back();
    QAction* entry = menu_->addAction(QString::fromStdString(text));
    // The lambda holds on to the entry itself, which stays where it is when the vector grows,
    // since only the owning pointers move.
    QObject::connect(entry, &QAction::triggered, [this, &added] { bar_.userChoseMenu(added); });
    return added;
}

namespace {

// A toolbar whose buttons have a set size: no margin around them and no space between them.
class TightToolbarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ToolBarItemSpacing:
        case PM_ToolBarItemMargin:
        case PM_ToolBarFrameWidth: return 0;
        // Metrics other than these three still come from the wrapped style, so the bar keeps its
        // usual look.
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

} // namespace

Toolbar::Toolbar(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QToolBar)
{
    // Buttons start out showing only a picture; a non-empty caption later switches its own button
    // to text under the icon.
    bar()->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

Toolbar::~Toolbar() = default;

// The cast relies on the constructor having passed Control a QToolBar.
QToolBar* Toolbar::bar() const { return static_cast<QToolBar*>(widget()); }

// Inserts a button into both the Qt bar and the vector at the same position. The returned
// reference stays valid until the button is removed or the toolbar is destroyed.
ToolbarButton& Toolbar::AddButton(int index, const std::string& key, const std::string& caption, int style, int image)
{
    // Both checks come before any change, so a bad index or a taken key leaves the toolbar as it
    // was.
    size_t at = collectionInsertPoint(*this, index, buttons_.size());
    requireUniqueKey(*this, buttons_, key);
    std::unique_ptr<ToolbarButton> button(new ToolbarButton(*this, key, style));
    ToolbarButton& added = *button;
    // Looked up before the vector changes, since the insert shifts later positions. With three
    // buttons, index 2 gives offset 1 and the second button's action; when appending it is null,
    // which Qt takes as the end.
    QAction* before = at < buttons_.size() ? buttons_[at]->action_ : nullptr;
    bar()->insertAction(before, added.action_);
    buttons_.insert(buttons_.begin() + static_cast<ptrdiff_t>(at), std::move(button));
    // Caption needs the widget that insertAction has just created, so it must follow the
    // insertion.
    added.Caption(caption);
    added.Image(image);
    // Gives a late button the size set earlier for the others. Separators keep their own width.
    if (QWidget* shown = bar()->widgetForAction(added.action_); shown && !added.action_->isSeparator())
        fitButton(shown);
    if (style == tbrDropdown)
        if (auto* tool = qobject_cast<QToolButton*>(bar()->widgetForAction(added.action_)))
            tool->setPopupMode(QToolButton::MenuButtonPopup);
    return added;
}

void Toolbar::RemoveButton(int index)
{
    // Called only for its range check: a bad index raises here, before the iterator arithmetic
    // could leave the vector.
    collectionItem(*this, buttons_, index);
    auto it = buttons_.begin() + (index - 1);
    // The button holds its action as a plain pointer, so erasing the button alone would leave the
    // action in the bar. Deleting the action takes it out of the bar and ends the connection whose
    // lambda points to the button, which must happen while the button still exists.
    delete (*it)->action_;
    buttons_.erase(it);
}

ToolbarButton& Toolbar::Buttons(int index) const { return collectionItem(*this, buttons_, index); }
ToolbarButton& Toolbar::Buttons(const std::string& key) const { return collectionItem(*this, buttons_, key); }

// The list is kept as a plain pointer and used at later refreshes, so it must outlive the toolbar
// or be replaced first. Null removes the normal pictures. The first picture sets the icon size for
// the whole bar; a null or empty list leaves the previous size.
void Toolbar::ImageList(forms::ImageList* images)
{
    images_ = images;
    refreshIcons();
    if (images && images->Count() > 0)
        bar()->setIconSize(images->Picture(1).size());
}

// Serves as the sample for measuring unset sizes. Returns null when the bar has only separators or
// nothing at all.
QWidget* Toolbar::firstButtonWidget() const
{
    for (const auto& button : buttons_)
        if (!button->action_->isSeparator())
            if (QWidget* shown = bar()->widgetForAction(button->action_))
                return shown;
    return nullptr;
}

// A set width wins; otherwise the first real button's size hint stands for all, and a bar without
// one reads 0. At 0.5 pixels per unit, 24 pixels read as 48.
float Toolbar::ButtonWidth() const
{
    QWidget* first = firstButtonWidget();
    int pixels = buttonWidth_ > 0 ? buttonWidth_ : first ? first->sizeHint().width() : 0;
    return static_cast<float>(pixels / pixelsPerUnit());
}

float Toolbar::ButtonHeight() const
{
    QWidget* first = firstButtonWidget();
    int pixels = buttonHeight_ > 0 ? buttonHeight_ : first ? first->sizeHint().height() : 0;
    return static_cast<float>(pixels / pixelsPerUnit());
}

// The size is rounded to whole pixels, so it may read back slightly changed: at 0.5 pixels per
// unit, 45 becomes 22.5, rounds to 23 and reads as 46. At least 1 pixel is kept because 0 means
// unset.
void Toolbar::ButtonWidth(float width)
{
    buttonWidth_ = std::max(1, static_cast<int>(std::lround(width * pixelsPerUnit())));
    fitButtons();
}

void Toolbar::ButtonHeight(float height)
{
    buttonHeight_ = std::max(1, static_cast<int>(std::lround(height * pixelsPerUnit())));
    fitButtons();
}

void Toolbar::fitButtons()
{
    // The style is installed once, the first time either size is set; later calls recognise it and
    // only resize.
    if (!dynamic_cast<TightToolbarStyle*>(bar()->style())) {
        auto* style = new TightToolbarStyle;
        // setStyle does not take ownership, so the bar is made the parent and deletes the style
        // with itself.
        style->setParent(bar());
        bar()->setStyle(style);
        bar()->setContentsMargins(0, 0, 0, 0);
        bar()->layout()->setSpacing(0);
    }
    for (const auto& button : buttons_)
        if (!button->action_->isSeparator())
            if (QWidget* shown = bar()->widgetForAction(button->action_))
                fitButton(shown);
}

// Width and height are independent: when only one is set, the other still follows the button's own
// hint.
void Toolbar::fitButton(QWidget* button) const
{
    if (buttonWidth_ > 0)
        button->setFixedWidth(buttonWidth_);
    if (buttonHeight_ > 0)
        button->setFixedHeight(buttonHeight_);
}

void Toolbar::HotImageList(forms::ImageList* images)
{
    hotImages_ = images;
    refreshIcons();
}

void Toolbar::refreshIcons()
{
    for (auto& button : buttons_)
        refreshIcon(*button);
}

// Builds a new icon each time, so index 0 or one beyond both lists clears the old picture. Each
// list has its own range check: with 5 normal and 3 hot pictures, image 4 gets a normal picture
// and no hot one.
void Toolbar::refreshIcon(ToolbarButton& button)
{
    QIcon icon;
    if (images_ && button.image_ >= 1 && button.image_ <= images_->Count())
        icon.addPixmap(images_->Picture(button.image_), QIcon::Normal);
    // The hot picture shows under the pointer.
    if (hotImages_ && button.image_ >= 1 && button.image_ <= hotImages_->Count())
        icon.addPixmap(hotImages_->Picture(button.image_), QIcon::Active);
    button.action_->setIcon(icon);
}

void Toolbar::userClicked(ToolbarButton& button)
{
    // The handler is tested inside the callback, because calling an empty std::function throws.
    fire("ButtonClick", [&] {
        if (ButtonClick)
            ButtonClick(button);
    });
}

void Toolbar::userChoseMenu(ButtonMenu& menu)
{
    fire("ButtonMenuClick", [&] {
        if (ButtonMenuClick)
            ButtonMenuClick(menu);
    });
}

// ---- StatusBar -------------------------------------------------------------------------------

StatusBar::StatusBar(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QStatusBar)
{
    bar()->setSizeGripEnabled(false);
}

QStatusBar* StatusBar::bar() const { return static_cast<QStatusBar*>(widget()); }

// Keeps its own copy for the getter, since Qt may replace or clear the message on show. No timeout
// is given, so the message does not expire by itself.
void StatusBar::SimpleText(const std::string& text)
{
    text_ = text;
    bar()->showMessage(QString::fromStdString(text));
}

// ---- ProgressBar -----------------------------------------------------------------------------

// Qt's bar counts in integers; the runtime's in reals. Hundredths keep the fractions seen.
namespace {
constexpr double kProgressSteps = 100.0;
// Rounds to the nearest hundredth: 33.337 becomes 3334 and reads back as 33.34.
int progressUnits(float value) { return static_cast<int>(std::lround(value * kProgressSteps)); }
} // namespace

ProgressBar::ProgressBar(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QProgressBar)
{
    bar()->setRange(0, progressUnits(100));
    // A new QProgressBar holds a value below its minimum, meaning no progress yet; setting 0 makes
    // Value read 0 from the start.
    bar()->setValue(0);
    bar()->setTextVisible(false);
}

QProgressBar* ProgressBar::bar() const { return static_cast<QProgressBar*>(widget()); }
float ProgressBar::Min() const { return static_cast<float>(bar()->minimum() / kProgressSteps); }
float ProgressBar::Max() const { return static_cast<float>(bar()->maximum() / kProgressSteps); }
float ProgressBar::Value() const { return static_cast<float>(bar()->value() / kProgressSteps); }

// Must stay below the current Max, so the order matters when a range moves up: from 0-100 to
// 200-300, set Max first, as a Min of 200 would raise against the old Max of 100.
void ProgressBar::Min(float value)
{
    if (value >= Max())
        Raise(vbErrInvalidProperty, Name());
    bar()->setMinimum(progressUnits(value));
}

// The mirror of Min: when a range moves down below the old one, Min has to be set first.
void ProgressBar::Max(float value)
{
    if (value <= Min())
        Raise(vbErrInvalidProperty, Name());
    bar()->setMaximum(progressUnits(value));
}

void ProgressBar::Value(float value)
{
    // Both ends are allowed. The limits are whole hundredths themselves, so rounding an accepted
    // value cannot carry it past them.
    if (value < Min() || value > Max())
        Raise(vbErrInvalidProperty, Name());
    bar()->setValue(progressUnits(value));
}

// ---- Slider ----------------------------------------------------------------------------------

namespace {

// A press beside the thumb moves it one page towards the pointer at once, as a click does on a
// scroll bar, wherever across the slider it lands: Qt pages at once only on the groove, so the
// slider pages where Qt did not. Held on the groove, Qt goes on paging after a delay; a press
// let go while the Change handler of the first page still ran (a preview drawn, a message box,
// either pumping messages) pages no further. The wheel turns only a slider the user works (it
// has the focus): one it passes over hands the wheel to the window around it.
class TrackPagingSlider : public QSlider {
public:
    // Strong focus comes by Tab or click but not by the wheel, so a wheel notch cannot itself give
    // the slider the focus that wheelEvent asks for.
    explicit TrackPagingSlider(Qt::Orientation orientation) : QSlider(orientation) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Set before the base handler runs, because that may page and run a Change handler that
        // pumps messages, and the release can arrive inside that call.
        held_ = true;
        QSlider::mousePressEvent(event);
        // A repeat action means Qt has paged on the groove and started its repeat. If the button
        // is already up, no further release will come to stop it, so it is stopped here.
        if (repeatAction() != SliderNoAction) {
            if (!held_)
                setRepeatAction(SliderNoAction);
            return;
        }
        // Leaves the press alone when it is already released, is not the left button, has caught
        // the thumb, or when there is no range to move in.
        if (!held_ || event->button() != Qt::LeftButton || isSliderDown() || minimum() == maximum())
            return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        // Compares the press with the thumb's centre. Horizontally, a press at 80 with the centre
        // at 50 pages up, or down if the appearance is inverted. Vertically, a smaller y lies
        // higher on the screen and means a larger value.
        const bool beyond = orientation() == Qt::Horizontal ? (at.x() > thumb.center().x()) != invertedAppearance()
                                                            : (at.y() < thumb.center().y()) != invertedAppearance();
        triggerAction(beyond ? SliderPageStepAdd : SliderPageStepSub);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // This can run nested within mousePressEvent; the cleared flag tells the outer call that
        // the button is up.
        held_ = false;
        QSlider::mouseReleaseEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        if (!hasFocus()) {
            // An ignored wheel event is passed on by Qt to the parent widget.
            event->ignore();
            return;
        }
        QSlider::wheelEvent(event);
    }

private:
    // Between the press and its release, as the slider has heard them.
    bool held_ = false;
};

// The pages turn when the user clicks a tab or uses the keys: a wheel notch passing over the
// strip on its way elsewhere leaves the page.
class TabsTurnedByHand : public QTabBar {
protected:
    // Ignoring the event, unlike accepting it and doing nothing, lets the parent widget scroll
    // with it.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

} // namespace

Slider::Slider(ControlParent* parent, std::string name, int index)
    : RangeControl(parent, std::move(name), index, new TrackPagingSlider(Qt::Horizontal))
{
    slider()->setRange(0, 10);
    slider()->setTickPosition(QSlider::TicksBelow);
}

QSlider* Slider::slider() const { return static_cast<QSlider*>(widget()); }

void Slider::TickFrequency(int step) { slider()->setTickInterval(step); }

void Slider::TickStyle(int style)
{
    switch (style) {
    case sldTopLeft: slider()->setTickPosition(QSlider::TicksAbove); break;
    case sldBoth: slider()->setTickPosition(QSlider::TicksBothSides); break;
    case sldNoTicks: slider()->setTickPosition(QSlider::NoTicks); break;
    // Takes sldBottomRight and any unknown number, so a bad style raises no error.
    default: slider()->setTickPosition(QSlider::TicksBelow); break;
    }
}

void Slider::onMouse(QEvent::Type type, int button, int shift, double xPixels, double yPixels)
{
    // The base runs first, so whatever it raises for the release comes before Click. Click follows
    // any left release reported here, the end of a thumb drag included.
    Control::onMouse(type, button, shift, xPixels, yPixels);
    if (type == QEvent::MouseButtonRelease && button == vbLeftButton)
        fire("Click", Click);
}

// ---- TabStrip --------------------------------------------------------------------------------

std::string Tab::Caption() const
{
    // The tab keeps no position of its own. One that the strip does not hold gives -1 here and
    // reads as an empty caption.
    int at = Index() - 1;
    return at >= 0 ? strip_.tabBar()->tabText(at).toStdString() : std::string();
}

void Tab::Caption(const std::string& caption)
{
    int at = Index() - 1;
    if (at >= 0)
        strip_.tabBar()->setTabText(at, QString::fromStdString(caption));
}

int Tab::Index() const { return collectionIndexOf(strip_.tabs_, this); }

TabStrip::TabStrip(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new TabsTurnedByHand)
{
    // The signal comes for the user's choice and for code's alike, so it is passed to selected_
    // together with the event to raise, instead of firing Click directly.
    QObject::connect(tabBar(), &QTabBar::currentChanged,
        [this](int now) { selected_.report(now, [this] { fire("Click", Click); }); });
}

TabStrip::~TabStrip() = default;

QTabBar* TabStrip::tabBar() const { return static_cast<QTabBar*>(widget()); }

Tab& TabStrip::AddTab(int index, const std::string& key, const std::string& caption)
{
    // As with toolbar buttons, both checks precede any change, so the vector and the tab bar
    // cannot get out of step through a bad argument.
    size_t at = collectionInsertPoint(*this, index, tabs_.size());
    requireUniqueKey(*this, tabs_, key);
    tabs_.insert(tabs_.begin() + static_cast<ptrdiff_t>(at), std::unique_ptr<Tab>(new Tab(*this, key)));
    {
        // The first tab selects itself; that is not the user's choice.
        QSignalBlocker quiet(tabBar());
        tabBar()->insertTab(static_cast<int>(at), QString::fromStdString(caption));
    }
    // The blocked signal may have hidden a change of index: a tab inserted at 0 before the
    // selected tab 0 moves the selection to 1. Without this, selected_ would go on holding the old
    // number.
    selected_.resync(tabBar()->currentIndex());
    return *tabs_[at];
}

void TabStrip::RemoveTab(int index)
{
    // Called for its range check alone, before either side is touched.
    collectionItem(*this, tabs_, index);
    {
        // Removing the selected tab makes Qt select another one; with the signal blocked that
        // raises no Click.
        QSignalBlocker quiet(tabBar());
        tabBar()->removeTab(index - 1);
    }
    tabs_.erase(tabs_.begin() + (index - 1));
    // After the last tab is gone the current index is -1, the same value selected_ starts with.
    selected_.resync(tabBar()->currentIndex());
}

Tab& TabStrip::Tabs(int index) const { return collectionItem(*this, tabs_, index); }
Tab& TabStrip::Tabs(const std::string& key) const { return collectionItem(*this, tabs_, key); }

Tab* TabStrip::SelectedItem() const
{
    int at = tabBar()->currentIndex();
    return at >= 0 && static_cast<size_t>(at) < tabs_.size() ? tabs_[static_cast<size_t>(at)].get() : nullptr;
}

// The tab must belong to this strip, since its Index counts positions in its own strip.
void TabStrip::SelectedItem(Tab& tab)
{
    int at = tab.Index() - 1;
    // Hands over the change, the way to read the index back and the event as separate callables,
    // so the setting goes through the same selected_ as the signal it triggers.
    codeSet(
        tabBar(), selected_, [&] { tabBar()->setCurrentIndex(at); }, [this] { return tabBar()->currentIndex(); },
        [this] { fire("Click", Click); });
}

} // namespace forms
