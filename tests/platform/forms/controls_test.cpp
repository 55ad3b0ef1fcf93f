// The standard controls' own properties: text boxes, buttons, lists, frames as containers,
// labels and images.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

using Controls = SampleFormTest;

// Drives the sample form's controls through the layer's own accessors and checks the outcome twice
// over: by reading the same property back, and by looking at the Qt widget underneath where the
// effect has to reach the screen. Tests that type, press an accelerator or move the focus first
// show the form and wait for its window to become active, because keystrokes and focus changes
// depend on that. Events are read from the shared events() log, which the handlers fill through
// note(). EnableFrame is a helper written on the public enumeration of controls, so its test also
// covers that enumeration.
TEST_F(Controls, TextBoxLimitsSelectionAndReadOnly)
{
    SampleForm& form = *frmSample;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    form.txtName.MaxLength(10);
    form.txtName.SetFocus();
    QTest::keyClicks(form.txtName.widget(), "NewWMS-and-more");
    EXPECT_EQ(form.txtName.Text(), "NewWMS-and") << "typing stops at the limit";

    // Positions count from 0: skipping the three characters of "New" and taking three more selects
    // "WMS".
    form.txtName.SelStart(3);
    form.txtName.SelLength(3);
    EXPECT_EQ(form.txtName.SelStart(), 3);
    EXPECT_EQ(form.txtName.SelLength(), 3);
    EXPECT_EQ(form.txtName.SelText(), "WMS");

    // "WMS" is still selected here, so a keystroke that got through would replace it and leave
    // "Newx-and".
    form.txtName.Locked(true);
    QTest::keyClicks(form.txtName.widget(), "x");
    EXPECT_EQ(form.txtName.Text(), "NewWMS-and");

    form.txtNotes.Text("line 1");
    form.txtNotes.SelStart(static_cast<int>(form.txtNotes.Text().size()));
    form.txtNotes.SelText("\r\nline 2");
    EXPECT_EQ(form.txtNotes.Text(), "line 1\r\nline 2") << "appending at the end, as a log box does";
    // Emptied first so that the limit of 5 is measured from an empty box.
    form.txtNotes.Text("");

    form.txtNotes.MaxLength(5);
    form.txtNotes.SetFocus();
    QTest::keyClicks(form.txtNotes.widget(), "abcdefg");
    EXPECT_EQ(form.txtNotes.Text(), "abcde") << "a multi-line box keeps the limit too";
}

TEST_F(Controls, TextBoxFocusAndDoubleClickEvents)
{
    SampleForm& form = *frmSample;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    form.txtName.LostFocus = [] { note("txtName_LostFocus"); };
    form.txtName.GotFocus = [] { note("txtName_GotFocus"); };
    form.txtName.DblClick = [] { note("txtName_DblClick"); };
    // The focus is parked on the other box and the log cleared afterwards, so that txtName really
    // gains the focus next and its GotFocus is the first entry.
    form.txtNotes.SetFocus();
    events().clear();
    form.txtName.SetFocus();
    form.txtNotes.SetFocus();
    QTest::mouseDClick(form.txtName.widget(), Qt::LeftButton);
    // A double click can bring focus events of its own, so the later entries are searched for and
    // the log is not compared as a whole.
    auto& e = events();
    EXPECT_EQ(e.front(), "txtName_GotFocus");
    EXPECT_NE(std::find(e.begin(), e.end(), "txtName_LostFocus"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "txtName_DblClick"), e.end());
}

TEST_F(Controls, CommandButtonCaptionsPictureAndColours)
{
    SampleForm& form = *frmSample;
    form.Show();
    auto* button = static_cast<QPushButton*>(form.cmdP(0).widget());
    // A doubled ampersand stands for a literal one, while the single one makes C the accelerator.
    // The button's text keeps both as written, since Qt interprets them itself.
    form.cmdP(0).Caption("Save && &Close");
    EXPECT_EQ(button->text(), "Save && &Close");
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    // The focus is on the text box, not the button, so the click can come from the accelerator
    // alone.
    form.txtName.SetFocus();
    QTest::keyClick(form.txtName.widget(), Qt::Key_C, Qt::AltModifier);
    pumpFor(250); // Qt animates a button pressed by its accelerator before it clicks
    EXPECT_NE(std::find(events().begin(), events().end(), "cmdP_Click:0"), events().end()) << "Alt+C presses it";

    form.cmdP(1).Caption("Line one\nLine two");
    EXPECT_GT(form.cmdP(1).widget()->sizeHint().height(), button->sizeHint().height());

    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    // The picture is set before the style: it has to be remembered without showing, then appear
    // when the style turns graphical, with no second call to Picture.
    form.cmdP(2).Picture(picture);
    EXPECT_TRUE(static_cast<QPushButton*>(form.cmdP(2).widget())->icon().isNull()) << "standard style: no picture";
    form.cmdP(2).Style(vbButtonGraphical);
    EXPECT_FALSE(static_cast<QPushButton*>(form.cmdP(2).widget())->icon().isNull());

    form.cmdP(2).BackColor(RGB(0, 128, 0));
    EXPECT_EQ(form.cmdP(2).widget()->palette().color(QPalette::Button), QColor(0, 128, 0));
    form.cmdP(2).ToolTipText("Start playback");
    EXPECT_EQ(form.cmdP(2).widget()->toolTip(), "Start playback");
}

TEST_F(Controls, ComboListEditingAndDropHeight)
{
    SampleForm& form = *frmSample;
    ComboBox& c = form.cboList;
    // The list starts with three items. An index inserts at that place and no index appends, so
    // the two calls give five, with "first" at 0 and "last" at 4.
    c.AddItem("first", 0);
    c.AddItem("last");
    EXPECT_EQ(c.ListCount(), 5);
    EXPECT_EQ(c.List(0), "first");
    EXPECT_EQ(c.List(4), "last");
    EXPECT_EQ(c.ListIndex(), -1) << "adding items selects nothing";
    // The selected item itself is removed; the selection must go to -1 and not pass to the
    // neighbour that moves into its place.
    c.ListIndex(1);
    c.RemoveItem(1);
    EXPECT_EQ(c.ListIndex(), -1) << "removing the selected item clears the selection";
    EXPECT_EQ(c.ListCount(), 4);
    // Four items are left, so 3 is the last valid index and 4 is the first that raises.
    EXPECT_THROW(c.List(4), RuntimeError);
    EXPECT_THROW(c.ListIndex(9), RuntimeError);
    c.VisibleItems(12);
    EXPECT_EQ(static_cast<QComboBox*>(c.widget())->maxVisibleItems(), 12);
    c.Clear();
    EXPECT_EQ(c.ListCount(), 0);
    EXPECT_EQ(c.Text(), "");
}

TEST_F(Controls, HiddenComboKeepsDataBesideAVisibleOne)
{
    SampleForm& form = *frmSample;
    // Hidden before the form is shown, so showing the form must not reveal it. The list still
    // takes items and a selection, and Text follows them.
    form.cboStore.Visible(false);
    form.Show();
    form.cboStore.AddItem("/tracks/a.gpx");
    form.cboStore.AddItem("/tracks/b.gpx");
    form.cboStore.ListIndex(1);
    EXPECT_EQ(form.cboStore.Text(), "/tracks/b.gpx");
    EXPECT_FALSE(form.cboStore.Visible());
    EXPECT_FALSE(form.cboStore.widget()->isVisible());
}

TEST_F(Controls, ListBoxItemsAndMultiSelect)
{
    SampleForm& form = *frmSample;
    ListBox& l = form.lstItems;
    // Inserting at 0 pushes "a" from row 0 to row 1; removing row 0 further down brings it back.
    l.AddItem("zero", 0);
    EXPECT_EQ(l.ListCount(), 4);
    l.ListIndex(1);
    EXPECT_EQ(l.Text(), "a");
    l.MultiSelect(true);
    l.Selected(3, true);
    EXPECT_TRUE(l.Selected(3));
    l.RemoveItem(0);
    EXPECT_EQ(l.List(0), "a");
}

// A window's helper that enables a frame and everything inside it, nested frames included,
// written on the layer's enumeration of controls with their containers.
void EnableFrame(Frame& frame, bool enabled)
{
    frame.Enabled(enabled);
    // The loop goes over the form's controls, not the frame's, so each one's container decides
    // whether it belongs here. A control without a container is skipped.
    for (Control* c : frame.Parent().Controls()) {
        // Containers are matched by name, so the frame's name has to be its own within the form.
        if (!c->Container() || c->Container()->Name() != frame.Name())
            continue;
        // An inner frame is handed to the recursion, which sets the frame and then its contents.
        // The name test keeps a frame from recursing into itself.
        if (auto* inner = dynamic_cast<Frame*>(c); inner && inner->Name() != frame.Name())
            EnableFrame(*inner, enabled);
        else
            c->Enabled(enabled);
    }
}

TEST_F(Controls, FrameChildrenAreEnumerableWithTheirContainer)
{
    SampleForm& form = *frmSample;
    EnableFrame(form.fraOptions, false);
    EXPECT_FALSE(form.optA.Enabled());
    EXPECT_FALSE(form.optB.Enabled());
    EXPECT_FALSE(form.chkInner.Enabled()) << "nested frames are walked";
    EXPECT_TRUE(form.txtName.Enabled());
    EnableFrame(form.fraOptions, true);
    EXPECT_TRUE(form.chkInner.Enabled());

    std::vector<std::string> names;
    // Elements of a control array are listed one by one under their common name, hence three
    // entries for "cmdP".
    for (Control* c : form.Controls())
        names.push_back(c->Name());
    EXPECT_EQ(names.front(), "lblName") << "creation order";
    EXPECT_EQ(std::count(names.begin(), names.end(), "cmdP"), 3);
}

TEST_F(Controls, LabelShowsAmpersandsAsTheRuntimeDoes)
{
    SampleForm& form = *frmSample;
    // Unlike the button, the label's widget gets the finished text: "&&" becomes "&" and the
    // single "&" disappears. Caption still returns the string as it was set.
    form.lblName.Caption("BBOX=x&&WIDTH=512 &Name");
    EXPECT_EQ(static_cast<QLabel*>(form.lblName.widget())->text(), "BBOX=x&WIDTH=512 Name");
    EXPECT_EQ(form.lblName.Caption(), "BBOX=x&&WIDTH=512 &Name");
}

TEST_F(Controls, ImageStretchesOrTakesThePicturesSize)
{
    SampleForm& form = *frmSample;
    QPixmap picture(40, 30);
    picture.fill(Qt::blue);
    form.imgLogo.Picture(picture);
    EXPECT_EQ(form.imgLogo.widget()->size(), QSize(40, 30));
    form.imgLogo.Stretch(true);
    // With Stretch on, the control's own size counts and not the picture's. Move takes 15 units to
    // a pixel here, so 6000 by 4500 gives 400 by 300.
    form.imgLogo.Move(0, 0, 6000, 4500);
    EXPECT_EQ(form.imgLogo.widget()->size(), QSize(400, 300));
    EXPECT_THROW(LoadPicture("/nonexistent/picture.png"), RuntimeError);
}

TEST_F(Controls, FontAndVisibility)
{
    SampleForm& form = *frmSample;
    form.lblName.FontName("DejaVu Sans");
    // 11.5 has an exact float representation, so the size can be compared for equality below.
    form.lblName.FontSize(11.5f);
    form.lblName.FontBold(true);
    EXPECT_EQ(form.lblName.FontSize(), 11.5f);
    EXPECT_TRUE(form.lblName.FontBold());
    EXPECT_TRUE(form.lblName.Visible()) << "Visible is the control's own setting while the form is hidden";
    form.lblName.Visible(false);
    EXPECT_FALSE(form.lblName.Visible());
}

} // namespace
} // namespace forms_test
