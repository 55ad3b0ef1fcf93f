// The log book window's layout, start-up and month drawing, and the log operations it owns.
#include "app/logbook/frmCalander.h"

#include <QDate>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "platform/forms/app_screen.h"
#include "platform/forms/colors.h"
#include "platform/win/sync.h"

#include "app/logbook/activity_pictures.h"
#include "app/logbook/log_entries.h"
#include "app/logbook/log_file.h"
#include "app/main/frmMain.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// Positions and sizes of the layout are in twips, as Move takes them; the font fitting further
// down works in pixels.
constexpr int kCalendarWindowWidth = 9270;
constexpr int kCalendarWindowHeight = 10740;
constexpr int kDayButtonWidth = 1300;
constexpr int kDayButtonHeight = 1000;
// Neighbouring day buttons overlap by 10 twips.
constexpr int kDayButtonStepX = 1290;
constexpr int kDayButtonStepY = 990;
constexpr int kDayGridLeft = 120;
constexpr int kDayGridTop = 960;
constexpr int kWeekdayHeaderTop = 600;
constexpr int kWeekdayHeaderHeight = 375;
constexpr int kFirstListedYear = 1989;
constexpr int kLastListedYear = 2100;
constexpr uint32_t kOtherMonthDayGrey = 0x808080;
// Colours keep red in the lowest byte, so 0xFFFF is full red and green without blue.
constexpr uint32_t kTodayYellow = 0xFFFF;
constexpr uint32_t kDayPictureMask = 0xFFFFFF;
constexpr int kCalendarPageUpKey = 33;
constexpr int kCalendarPageDownKey = 34;

const char* const kCalendarMonthNames[] = {"January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"};
const char* const kCalendarWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Below this the text would no longer be read comfortably; a caption is cut there instead.
constexpr float kSmallestFittedFontPoints = 6.5f;
constexpr float kFontFittingStep = 0.5f;
// What a button's frame and a text box's margins take from its width, in pixels.
constexpr int kFittedFramePixels = 12;

// The captions were measured for narrower fonts than this system has: a control whose text does
// not fit gets a smaller size of its font, so that every caption shows whole.
void fitFontToWidth(forms::Control& control, const std::string& text, int framePixels = kFittedFramePixels)
{
    const QString shown = QString::fromStdString(text);
    // Steps down half a point at a time, from 8.5 over 8, 7.5 and 7 to 6.5 at the least, and stops
    // at the first size that fits. A control whose text already fits keeps its size.
    for (float points = control.FontSize(); points > kSmallestFittedFontPoints; points -= kFontFittingStep) {
        const QFontMetrics metrics(control.widget()->font());
        // Uses the widget's real width, so the control has to be placed before its text is fitted.
        if (metrics.horizontalAdvance(shown) + framePixels <= control.widget()->width())
            return;
        control.FontSize(points - kFontFittingStep);
    }
}

constexpr float kDayFontPoints = 8.5f;
// The face of a graphical button draws its caption this many pixels below its picture.
constexpr int kDayPictureGap = 1;

// Whether the caption shows whole on the day button in the button's font now: every line within
// the button's width, and the picture with every line below it within its inside.
bool dayCaptionFits(forms::CommandButton& day, const std::string& caption)
{
    // The button's font and picture are read as they stand, so both must be set before the call;
    // the caption is not set here.
    QWidget* face = day.widget();
    const QFontMetrics metrics(face->font());
    QString text = QString::fromStdString(caption);
    // Captions may break their lines with \r\n; a leftover \r would be measured as part of a line.
    text.remove(QLatin1Char('\r'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) + kFittedFramePixels > face->width())
            return false;
    QStyleOptionButton option;
    option.initFrom(face);
    const QRect inside = face->style()->subElementRect(QStyle::SE_PushButtonContents, &option, face);
    // The lines measured as the face lays them out under the picture, not line by line: the
    // block of lines is taller than their count of line spacings.
    const QRect block = metrics.boundingRect(
        inside, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, QString::fromStdString(caption));
    // Picture, gap and text block are stacked: with a picture of 20 pixels and a block of 39, 60
    // pixels are needed.
    const int needed = day.Picture().height() + kDayPictureGap + block.height();
    return needed <= inside.height();
}

constexpr const char* kEmptyLogText =
    "The log is empty!  Use \"Add all loaded files\" to add all active files to the log.";
constexpr const char* kNoValidFilesText = "No valid files (with a date) were found loaded.";

} // namespace

// Returns a reference to the one clock in use, so a caller can assign another in its place.
// Command1_MouseDown compares its readings, in milliseconds, with kDoublePressMs.
std::function<uint64_t()>& LogBookPressClock()
{
    static std::function<uint64_t()> clock = [] { return win::GetTickCount64(); };
    return clock;
}

frmCalanderForm::frmCalanderForm() : Form("frmCalander")
{
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    StartUpPosition(forms::vbStartUpScreen);
    // Lets Form_KeyDown see the page keys before the control with the focus does.
    KeyPreview(true);
    FontName("Tahoma");
    FontSize(8.5f);
    connectHandlers();
}

void frmCalanderForm::connectHandlers()
{
    cmdPlus.Click = [this] { cmdPlus_Click(); };
    cmdMinus.Click = [this] { cmdMinus_Click(); };
    ComboMonth.Click = [this] { ComboMonth_Click(); };
    Comboyear.Click = [this] { Comboyear_Click(); };
    Command1.on(&forms::CommandButton::Click, [this](int Index) { Command1_Click(Index); });
    // A press raises MouseDown before Click, so the double press is judged before Command1_Click
    // steps to the next entry.
    Command1.on(&forms::Control::MouseDown,
        [this](int Index, int Button, int, float, float) { Command1_MouseDown(Index, Button); });
    cmdnext.Click = [this] { cmdnext_Click(); };
    cmdEdit.Click = [this] { cmdEdit_Click(); };
    cmdNew.Click = [this] { cmdNew_Click(); };
    loadcmd.Click = [this] { loadcmd_Click(); };
    centercmd.Click = [this] { centercmd_Click(); };
    cmdProp.Click = [this] { cmdProp_Click(); };
    cmdRemove.Click = [this] { cmdRemove_Click(); };
    cmdAddActive.Click = [this] { cmdAddActive_Click(); };
    cmdSum.Click = [this] { cmdSum_Click(); };
    cmdTotal.Click = [this] { cmdTotal_Click(); };
    dbox.Change = [this] { dbox_Change(); };
    dbox.LostFocus = [this] { storeNotes(false); };
}

void frmCalanderForm::placeControls()
{
    Move(Left(), Top(), kCalendarWindowWidth, kCalendarWindowHeight);
    lmonthname.Move(480, 120, 2895, 495);
    lmonthname.Alignment(2);
    lmonthname.FontName("Comic Sans MS");
    lmonthname.FontSize(16);
    lmonthname.FontBold(true);
    cmdMinus.Move(3480, 120, 255, 255);
    cmdPlus.Move(3720, 120, 255, 255);
    ComboMonth.Move(4200, 120, 1455);
    Comboyear.Move(5760, 120, 1095);
    for (int column = 0; column < kDaysPerWeek; ++column) {
        forms::CommandButton& header = csun(column);
        header.Move(static_cast<float>(kDayGridLeft + kDayButtonStepX * column), kWeekdayHeaderTop, kDayButtonWidth,
            kWeekdayHeaderHeight);
        header.Caption(kCalendarWeekdayNames[column]);
        header.FontName("MS Sans Serif");
        header.FontSize(8);
        header.FontBold(true);
    }
    // Cells run row by row from Sunday. Cell 16 is row 2, column 2, at 120 + 2 * 1290 = 2700
    // across and 960 + 2 * 990 = 2940 down.
    for (int i = 0; i < kCalendarDays; ++i) {
        forms::CommandButton& day = Command1(i);
        const int row = i / kDaysPerWeek, column = i % kDaysPerWeek;
        day.Move(static_cast<float>(kDayGridLeft + kDayButtonStepX * column),
            static_cast<float>(kDayGridTop + kDayButtonStepY * row), kDayButtonWidth, kDayButtonHeight);
        day.Style(forms::vbButtonGraphical);
        day.MaskColor(kDayPictureMask);
        day.FontName("Tahoma");
        day.FontSize(kDayFontPoints);
    }
    // The controls from LayerStats to cmdnext lie inside this frame and are placed from its
    // corner; cmdNew and those after it are placed from the window's.
    Frame1.Move(120, 6960, 9015, 2895);
    // Below the line the frame's title (the shown entry's) runs under.
    LayerStats.Move(240, 300, 8535, 1335);
    LayerStats.Locked(true);
    LayerStats.FontName("Verdana");
    LayerStats.FontSize(8.5f);
    Label3.Move(240, 1920, 480, 255);
    dbox.Move(720, 1680, 8055, 615);
    cmdEdit.Move(240, 2400, 1215, 375);
    loadcmd.Move(1560, 2400, 1095, 375);
    centercmd.Move(2760, 2400, 1575, 375);
    cmdProp.Move(4440, 2400, 975, 375);
    cmdRemove.Move(5520, 2400, 1815, 375);
    cmdnext.Move(7440, 2400, 1335, 375);
    cmdNew.Move(240, 9960, 1560, 495);
    cmdAddActive.Move(1860, 9960, 1860, 495);
    cmdSum.Move(3780, 9960, 1680, 495);
    Label1.Move(5520, 9960, 960, 255);
    starttext.Move(6540, 9960, 960, 285);
    Label2.Move(5520, 10320, 960, 255);
    endtext.Move(6540, 10320, 960, 285);
    cmdTotal.Move(7560, 9960, 1575, 495);
}

// The order matters: shownMonth and showMonth convert directly between list index and month or
// year, index 0 being January and 1989.
void frmCalanderForm::fillLists()
{
    for (const char* name : kCalendarMonthNames)
        ComboMonth.AddItem(name);
    for (int year = kFirstListedYear; year <= kLastListedYear; ++year)
        Comboyear.AddItem(std::to_string(year));
}

// The order here counts. The log is read before the month is drawn from it, and the controls are
// placed and captioned before their fonts are fitted.
void frmCalanderForm::Form_Load()
{
    // Set before flushAndRead, whose storeNotes would otherwise write the notes box into an entry
    // left selected earlier.
    CurrentLogEntry = -1;
    // Comes before flushAndRead, which replaces it with the empty-log text when there are no
    // entries.
    LayerStats.Text("Nothing selected\r\n");
    flushAndRead();
    Caption("Mapwright Log Book - " + LogFilePath());
    placeControls();
    cmdMinus.Caption("-");
    cmdPlus.Caption("+");
    Label3.Caption("Notes:");
    cmdEdit.Caption("Edit Stats");
    loadcmd.Caption("Load file");
    centercmd.Caption("Center Map on File");
    cmdProp.Caption("File Info");
    cmdRemove.Caption("Remove file from log");
    cmdnext.Caption("Next Entry");
    cmdnext.Enabled(false);
    cmdNew.Caption("Add non-GPS entry");
    cmdAddActive.Caption("Add all loaded files to Log");
    cmdSum.Caption("Select Summary Dates");
    Label1.Caption("Start Date");
    Label2.Caption("End Date");
    starttext.MaxLength(10);
    endtext.MaxLength(10);
    starttext.Text("01-01-2000");
    cmdTotal.Caption("Compute Summary");
    for (forms::CommandButton* button :
        {&cmdEdit, &loadcmd, &centercmd, &cmdProp, &cmdRemove, &cmdnext, &cmdNew, &cmdAddActive, &cmdSum, &cmdTotal})
        fitFontToWidth(*button, button->Caption());
    // Fitted to a full date's pattern rather than the present text, as another date may be typed
    // later.
    fitFontToWidth(starttext, "00-00-0000");
    fitFontToWidth(endtext, "00-00-0000");
    fitFontToWidth(Label3, Label3.Caption(), 0);
    const QDate today = QDate::currentDate();
    endtext.Text(LogDateText(today.year(), today.month(), today.day()));
    rememberedYear_ = today.year();
    // The cell of today in its own month: with firstIndex 3 the 10th is cell 3 + 10 - 1 = 12. It
    // is worked out once per load.
    const MonthGrid thisMonth = MonthGridOf(today.year(), today.month());
    todayIndex_ = thisMonth.firstIndex + today.day() - 1;
    // The lists raise no redraw while the month is being set up.
    fillLists();
    showMonth({today.year(), today.month()});
}

YearMonth frmCalanderForm::shownMonth() const
{
    const int year = Comboyear.ListIndex() >= 0 ? std::stoi(Comboyear.Text()) : rememberedYear_;
    return {year, ComboMonth.ListIndex() + 1};
}

// Beyond the year list's ends the month stays where it is.
void frmCalanderForm::showMonth(YearMonth month)
{
    if (month.year < kFirstListedYear || month.year > kLastListedYear)
        return;
    const bool yearChanges = Comboyear.Text() != std::to_string(month.year);
    const bool monthChanges = ComboMonth.ListIndex() != month.month - 1;
    // Set before the lists change, since drawLogEntries picks entries by this year.
    rememberedYear_ = month.year;
    if (yearChanges)
        Comboyear.ListIndex(month.year - kFirstListedYear);
    if (monthChanges)
        ComboMonth.ListIndex(month.month - 1);
    // Setting a list's index runs its Click handler, which redraws. When neither list changes no
    // handler runs, so the redraw is called directly.
    if (!yearChanges && !monthChanges)
        ComboMonth_Click();
}

// Serves as the window's redraw after changes to the log as well. A still selected entry is shown
// anew; without one the panel keeps its text.
void frmCalanderForm::ComboMonth_Click()
{
    drawMonth();
    if (const LayerRecord* entry = LogEntryAt(CurrentLogEntry))
        showEntryStats(*entry);
}

void frmCalanderForm::Comboyear_Click()
{
    if (Comboyear.ListIndex() >= 0)
        rememberedYear_ = std::stoi(Comboyear.Text());
    drawMonth();
}

void frmCalanderForm::cmdPlus_Click() { showMonth(NextMonth(shownMonth())); }
void frmCalanderForm::cmdMinus_Click() { showMonth(PreviousMonth(shownMonth())); }

void frmCalanderForm::Form_KeyDown(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == kCalendarPageDownKey) {
        forms::IgnoreErrors([&] { cmdPlus.SetFocus(); });
        cmdPlus_Click();
        // A key code of 0 marks the key as used, so the focused control does not act on it too.
        KeyCode = 0;
    } else if (KeyCode == kCalendarPageUpKey) {
        forms::IgnoreErrors([&] { cmdMinus.SetFocus(); });
        cmdMinus_Click();
        KeyCode = 0;
    }
}

// Draws in three passes that rely on each other: this one sets grid_ and resets the days,
// fillOtherMonthDays greys the cells outside the month, and drawLogEntries puts the entries on the
// rest.
void frmCalanderForm::drawMonth()
{
    // While the window loads, the year is chosen before a month is, and its handler comes here
    // with nothing to draw yet.
    if (ComboMonth.ListIndex() < 0)
        return;
    const YearMonth shown = shownMonth();
    grid_ = MonthGridOf(shown.year, shown.month);
    for (int i = 0; i < kCalendarDays; ++i) {
        forms::CommandButton& day = Command1(i);
        // showDayCaption may have left a smaller size from the month shown before.
        day.FontSize(kDayFontPoints);
        day.Caption(grid_.inMonth[i] ? std::to_string(grid_.day[i]) : std::string());
        if (grid_.inMonth[i])
            day.BackColor(forms::vbButtonFace);
    }
    const QDate today = QDate::currentDate();
    const bool currentMonth = shown.year == today.year() && shown.month == today.month();
    // Takes the yellow off again in other months. fillOtherMonthDays runs afterwards and greys the
    // cell if it falls outside the shown month.
    Command1(todayIndex_).BackColor(currentMonth ? kTodayYellow : forms::vbButtonFace);
    fillOtherMonthDays();
    lmonthname.Caption(ComboMonth.Text() + " " + Comboyear.Text());
}

void frmCalanderForm::fillOtherMonthDays()
{
    for (int i = 0; i < kCalendarDays; ++i) {
        if (grid_.inMonth[i])
            continue;
        forms::CommandButton& day = Command1(i);
        day.Caption(std::to_string(grid_.day[i]));
        day.ToolTipText("");
        day.BackColor(kOtherMonthDayGrey);
    }
    drawLogEntries();
}

void frmCalanderForm::drawLogEntries()
{
    const QPixmap blank = BlankActivityPicture();
    const YearMonth shown = shownMonth();
    // Clears what the last drawing left before entries are placed: drawEntryOnDay takes a key
    // still set as a sign that the day already has an entry.
    for (int i = 0; i < kCalendarDays; ++i) {
        Command1(i).Picture(blank);
        Command1(i).FontUnderline(false);
        entryKeys_[static_cast<size_t>(i)].clear();
        severalEntries_[static_cast<size_t>(i)] = false;
        if (grid_.inMonth[i])
            Command1(i).ToolTipText(LogDateText(shown.year, shown.month, grid_.day[i]));
    }
    for (int32_t e = 0; e < LogCount; ++e) {
        const LayerRecord& entry = LogBook[static_cast<size_t>(e)];
        int year = 0, month = 0, day = 0;
        if (!SplitLogDate(entry.Date, year, month, day) || month != shown.month || year != rememberedYear_)
            continue;
        // Cells are matched by text, so an entry's date has to be written just as LogDateText
        // writes it.
        for (int i = 0; i < kCalendarDays; ++i)
            if (grid_.inMonth[i] && Command1(i).ToolTipText() == entry.Date)
                drawEntryOnDay(i, entry);
    }
}

void frmCalanderForm::drawEntryOnDay(int index, const LayerRecord& entry)
{
    forms::CommandButton& day = Command1(index);
    std::string& key = entryKeys_[static_cast<size_t>(index)];
    // The day's first entry in log order keeps its caption; a further one only swaps the picture
    // for the one that stands for several entries.
    if (!key.empty()) {
        day.Picture(SeveralEntriesPicture());
        severalEntries_[static_cast<size_t>(index)] = true;
        return;
    }
    // Set before the caption, since dayCaptionFits counts the picture's height.
    day.Picture(ActivityPicture(entry.ActivityType));
    showDayCaption(index, entry);
    // A hand-made entry's path is its key too; an entry of no path still marks the day as taken.
    key = entry.Path.empty() ? std::string(kHandMadePath) : entry.Path;
    day.ToolTipText(entry.Date);
    day.FontUnderline(entry.Path == kHandMadePath);
}

// The entry's caption on its day in the largest size of the day's font at which it shows whole:
// the name on two lines where they leave room for the figures, else on one. Below the smallest
// size the caption is cut instead.
void frmCalanderForm::showDayCaption(int index, const LayerRecord& entry)
{
    forms::CommandButton& day = Command1(index);
    const std::string distance = FormatDistance(entry.Length);
    std::string caption;
    // Up to ten tries: 8.5, 8, 7.5, 7 and 6.5 points with the name on two lines, then the same
    // sizes with one. A large one-line caption is thus tried only after the smallest two-line one.
    for (const int nameLines : {2, 1})
        for (float points = kDayFontPoints; points >= kSmallestFittedFontPoints; points -= kFontFittingStep) {
            day.FontSize(points);
            const QFontMetrics metrics(day.widget()->font());
            // Qt measures in pixels while kDayButtonWidth is in twips; at 15 twips a pixel, 40
            // pixels of text count as 600.
            const auto widthOf = [&](const std::string& text) {
                return static_cast<int>(
                    metrics.horizontalAdvance(QString::fromStdString(text)) * forms::Screen.TwipsPerPixelX());
            };
            caption = MakeDayCaption(widthOf, kDayButtonWidth, entry.Name, distance, entry.MovingTime, nameLines);
            if (dayCaptionFits(day, caption)) {
                day.Caption(caption);
                return;
            }
        }
    // Nothing fitted: the last try stays, with one name line at 6.5 points.
    day.Caption(caption);
}

void frmCalanderForm::readLogfile()
{
    ReadLogFile();
    if (LogCount <= 0)
        LayerStats.Text(kEmptyLogText);
}

// Changes made in the window reach the file before the file replaces the table.
void frmCalanderForm::flushAndRead()
{
    storeNotes(false);
    RefreshLogFromFile();
    if (LogCount <= 0)
        LayerStats.Text(kEmptyLogText);
}

// The record copied is the one whose summary arrived last: the file just loaded, wherever the
// table keeps it.
void frmCalanderForm::addLastLayerToLog()
{
    // Comes first, because reading the file replaces the table and would lose an entry appended
    // before it.
    flushAndRead();
    const frmMainForm* main = MainWindow();
    // Without a main window the last layer is taken; with no layers that gives -1, and nothing is
    // added.
    const int index = main ? main->LastUpdatedLayer : LayerCount - 1;
    if (index < 0 || index >= LayerCount)
        return;
    LayerRecord& record = Layers[static_cast<size_t>(index)];
    if (const std::string type = ActivityOfIconCode(mapwright::Icon); !type.empty())
        record.ActivityType = type;
    AppendLogEntry(record);
    writeLogfile();
    ComboMonth_Click();
}

// Unlike addLastLayerToLog, this adds only a dated layer that is not logged yet. An index outside
// the table adds nothing, and the month is still redrawn if the log has entries.
void frmCalanderForm::addLayerToLog(int16_t layerIndex)
{
    flushAndRead();
    if (layerIndex >= 0 && layerIndex < LayerCount) {
        const LayerRecord& record = Layers[static_cast<size_t>(layerIndex)];
        if (!record.Date.empty() && !IsAlreadyLogged(record, LogCount))
            AppendLogEntry(record);
    }
    if (LogCount > 0) {
        writeLogfile();
        ComboMonth_Click();
    }
}

void frmCalanderForm::cmdAddActive_Click()
{
    // Taken before the loop, so that the check compares a layer with the entries that were there
    // at the start, not with those this run adds.
    const int32_t countBefore = LogCount;
    for (int i = 0; i < LayerCount; ++i) {
        const LayerRecord& record = Layers[static_cast<size_t>(i)];
        if (!record.Date.empty() && !IsAlreadyLogged(record, countBefore))
            AppendLogEntry(record);
    }
    if (LogCount <= 0) {
        LayerStats.Text(kNoValidFilesText);
        return;
    }
    writeLogfile();
    LayerStats.Text("");
    ComboMonth_Click();
}

void frmCalanderForm::cmdRemove_Click()
{
    if (!RemoveLogEntry(CurrentLogEntry))
        return;
    LayerStats.Text("");
    Frame1.Caption("");
    // Dropped before the redraw, which would otherwise show whichever entry moved into the removed
    // one's place.
    CurrentLogEntry = -1;
    ComboMonth_Click();
}

// Leaving the window stores the notes and then writes the log, in this order, so that text still
// in the box reaches the file.
void frmCalanderForm::Form_Deactivate()
{
    storeNotes(false);
    writeLogfile();
}

void frmCalanderForm::Form_Unload(int& /*Cancel*/)
{
    storeNotes(false);
    writeLogfile();
}

} // namespace mapwright
