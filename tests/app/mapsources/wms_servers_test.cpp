// The custom WMS server window against the recording control: servers added, edited and removed
// reach the control at once and survive a round trip through the settings file; a new server
// never takes a remaining server's number and is offered for no batch step; removal asks about the
// server it removes; the batch download window open meanwhile keeps each tick with its server.
#include <QClipboard>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "tests/app/support/caption_fit.h"
#include "tests/app/support/list_rows.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmDownload.h"
#include "app/mapsources/frmWMS.h"
#include "app/mapsources/wms_numbers.h"
#include "app/shell/settings_lists.h"
#include "app/shell/settings_vars.h"

namespace wms_servers_test {

using apptest::argumentsOfCalls;
using apptest::MainWindowTest;
using mapwright::frmWMS;
using mapwright::WmsServerCount;
using mapwright::WmsServers;

class WmsServersWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        main->menus()[mapwright::MenuId::mnuWMS].action()->trigger();
        ASSERT_TRUE(frmWMS.loaded());
    }
    int rowOf(const std::string& name)
    {
        for (int row = 1; row <= frmWMS->wmsLV.ListItems.Count(); ++row)
            if (frmWMS->wmsLV.ListItems(row).Text() == name)
                return row;
        return 0;
    }
    void addServer(const std::string& name, const std::string& host)
    {
        frmWMS->cmdAddClick_Click();
        frmWMS->nametext.Text(name);
        frmWMS->serverText.Text(host);
        frmWMS->requestText.Text("/wms?LAYERS=" + name);
        frmWMS->cmdUpdate_Click();
    }
    // The user clicks the row.
    void selectRow(int row)
    {
        frmWMS->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmWMS->window()));
        apptest::clickRow(frmWMS->wmsLV, row);
    }
    // Adds a server as the user does: Add, its name, request and address typed, Save Changes.
    void typeNewServer(const std::string& name, const std::string& address)
    {
        testinput::click(frmWMS->cmdAddClick.widget());
        apptest::typeOver(frmWMS->nametext, name);
        apptest::typeOver(frmWMS->requestText, "/wms?LAYERS=" + name);
        apptest::typeOver(frmWMS->serverText, address);
        testinput::click(frmWMS->cmdUpdate.widget());
    }
    // The servers' batch steps as the settings file keeps them when the program has ended, by name.
    std::map<std::string, int> savedBatchSteps()
    {
        forms::Unload(*frmWMS);
        forms::Unload(*main);
        QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
        saved.beginGroup("CustomWMS");
        std::map<std::string, int> steps;
        for (const QString& key : saved.childKeys()) {
            if (!key.startsWith("DispName"))
                continue;
            const QString download = "Download" + key.mid(static_cast<int>(std::strlen("DispName")));
            EXPECT_TRUE(saved.contains(download)) << download.toStdString();
            steps[saved.value(key).toString().toStdString()] = saved.value(download, -1).toInt();
        }
        return steps;
    }
    // Types the server into a new server's boxes, or over the last server's, and presses Update as
    // the user does; answers the last server's address as it was before.
    std::string typeServerAndUpdate(const std::string& server, bool edit)
    {
        if (edit) {
            selectRow(frmWMS->wmsLV.ListItems.Count());
        } else {
            testinput::click(frmWMS->cmdAddClick.widget());
            apptest::typeOver(frmWMS->nametext, "Local");
            apptest::typeOver(frmWMS->requestText, "/wms?LAYERS=local");
        }
        std::string before = WmsServers[static_cast<size_t>(WmsServerCount - 1)].Server;
        apptest::typeOver(frmWMS->serverText, server);
        boxes->clear();
        apptest::resetRecordingControl();
        testinput::click(frmWMS->cmdUpdate.widget());
        return before;
    }
    void expectTaken(int countBefore)
    {
        EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        EXPECT_EQ(WmsServerCount, countBefore + 1);
        EXPECT_EQ(argumentsOfCalls("setCustomWMS").size(), 1u);
    }
    // Refused in words, and nothing kept or sent: the last server keeps its address.
    void expectRefused(const std::string& refusal, int countBefore, const std::string& lastServerBefore)
    {
        ASSERT_EQ(boxes->asked().size(), 1u);
        EXPECT_EQ(boxes->asked()[0].prompt, refusal);
        EXPECT_EQ(WmsServerCount, countBefore);
        EXPECT_EQ(WmsServers[static_cast<size_t>(WmsServerCount - 1)].Server, lastServerBefore);
        EXPECT_TRUE(argumentsOfCalls("setCustomWMS").empty());
    }
    int recordNamed(const std::string& name)
    {
        for (int n = 0; n < WmsServerCount; ++n)
            if (WmsServers[static_cast<size_t>(n)].DispName == name)
                return n;
        return -1;
    }
    mapwright::frmMainForm* main = nullptr;
};

TEST_F(WmsServersWindow, AddedEditedAndRemovedServersRoundTripThroughTheSettingsFile)
{
    const int builtIn = WmsServerCount;
    ASSERT_EQ(frmWMS->wmsLV.ListItems.Count(), builtIn - 1) << "the special entry is not listed";
    apptest::resetRecordingControl();
    addServer("Alpha", "alpha.example");
    addServer("Beta", "beta.example");
    addServer("Gamma", "gamma.example");
    ASSERT_EQ(WmsServerCount, builtIn + 3);
    ASSERT_EQ(argumentsOfCalls("setCustomWMS").size(), 3u);
    EXPECT_EQ(argumentsOfCalls("setCustomWMS")[1],
        (std::vector<std::string>{std::to_string(builtIn + 1), "Beta", "beta.example", "/wms?LAYERS=Beta", "1",
            std::to_string(WmsServers[static_cast<size_t>(builtIn + 1)].Download)}));

    selectRow(rowOf("Beta"));
    frmWMS->serverText.Text("beta2.example");
    frmWMS->cmdUpdate_Click();
    EXPECT_EQ(frmWMS->wmsLV.ListItems(rowOf("Beta")).SubItems(1), "beta2.example");

    selectRow(rowOf("Alpha"));
    boxes->answer(forms::vbYes);
    frmWMS->cmdRemove_Click();
    EXPECT_EQ(rowOf("Alpha"), 0);
    ASSERT_EQ(WmsServerCount, builtIn + 2);

    mapwright::CSetting store;
    store.InitWithFile(dir.file("wms.ini"));
    store.beginBatch();
    mapwright::SaveCustomWms(store);
    ASSERT_TRUE(store.commitBatch());
    const std::vector<mapwright::WmsServerRecord> saved(WmsServers.begin(), WmsServers.begin() + WmsServerCount);
    WmsServers.assign(WmsServers.size(), {});
    WmsServerCount = 0;
    mapwright::CSetting again;
    again.InitWithFile(dir.file("wms.ini"));
    mapwright::GetSettingsLists(again);
    ASSERT_EQ(WmsServerCount, builtIn + 2);
    for (int n = 0; n < WmsServerCount; ++n) {
        const auto& a = saved[static_cast<size_t>(n)];
        const auto& b = WmsServers[static_cast<size_t>(n)];
        EXPECT_EQ(std::tie(a.DispName, a.Server, a.Request, a.InternalNum, a.Active, a.Shortcut, a.Download),
            std::tie(b.DispName, b.Server, b.Request, b.InternalNum, b.Active, b.Shortcut, b.Download))
            << "record " << n;
    }
    EXPECT_EQ(WmsServers[static_cast<size_t>(recordNamed("Beta"))].Server, "beta2.example");
    EXPECT_EQ(WmsServers[static_cast<size_t>(recordNamed("Gamma"))].InternalNum, builtIn + 2);
}

// A right click on a server's row chooses it as a click does: its name, address and request show,
// Save Changes writes into it and Remove asks about it and removes it; the server clicked before
// keeps what it had, in the settings file written at the end too.
TEST_F(WmsServersWindow, TheServerRightClickedIsTheOneShownSavedAndRemoved)
{
    frmWMS->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmWMS->window()));
    typeNewServer("Alpha", "alpha.example");
    typeNewServer("Beta", "beta.example");
    typeNewServer("Gamma", "gamma.example");
    apptest::clickRow(frmWMS->wmsLV, rowOf("Alpha"));
    apptest::rightClickRow(frmWMS->wmsLV, rowOf("Beta"));
    EXPECT_EQ(frmWMS->nametext.Text(), "Beta");
    EXPECT_EQ(frmWMS->serverText.Text(), "beta.example");
    EXPECT_EQ(frmWMS->requestText.Text(), "/wms?LAYERS=Beta");
    apptest::typeOver(frmWMS->serverText, "beta2.example");
    testinput::click(frmWMS->cmdUpdate.widget());

    apptest::rightClickRow(frmWMS->wmsLV, rowOf("Gamma"));
    EXPECT_EQ(frmWMS->nametext.Text(), "Gamma");
    boxes->answer(forms::vbYes);
    testinput::click(frmWMS->cmdRemove.widget());
    ASSERT_FALSE(boxes->asked().empty());
    EXPECT_EQ(boxes->asked().back().prompt.rfind("Are you sure you wish to remove WMS Server Gamma?", 0), 0u)
        << boxes->asked().back().prompt;

    forms::Unload(*frmWMS);
    forms::Unload(*main);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    saved.beginGroup("CustomWMS");
    // The list ends at the first number without a server, as the program reads it.
    std::map<std::string, std::string> servers;
    for (int n = 0; saved.contains("Server" + QString::number(n)); ++n)
        servers[saved.value("DispName" + QString::number(n)).toString().toStdString()] =
            saved.value("Server" + QString::number(n)).toString().toStdString();
    EXPECT_EQ(servers.count("Gamma"), 0u);
    ASSERT_EQ(servers.count("Alpha"), 1u);
    ASSERT_EQ(servers.count("Beta"), 1u);
    EXPECT_EQ(servers.at("Alpha"), "alpha.example");
    EXPECT_EQ(servers.at("Beta"), "beta2.example");
}

// A server the user adds is fetched by a batch download only at the steps the user ticks there.
TEST_F(WmsServersWindow, ANewServerIsOfferedForNoBatchStep)
{
    frmWMS->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmWMS->window()));
    typeNewServer("Fresh", "fresh.example");
    ASSERT_NE(recordNamed("Fresh"), -1);
    const std::map<std::string, int> steps = savedBatchSteps();
    ASSERT_EQ(steps.count("Fresh"), 1u);
    EXPECT_EQ(steps.at("Fresh"), 0);
}

// The batch download window stays open while servers are added and removed here. Closed, it
// raises no error, keeps the tick the user gave a server with that server though the servers
// moved, and leaves the added ones unticked.
TEST_F(WmsServersWindow, TheBatchWindowKeepsItsTicksWithTheirServersWhileServersComeAndGo)
{
    constexpr int kStepOfOneDegree = 4;
    main->menus()[mapwright::MenuId::mnuBatchDownload].action()->trigger();
    ASSERT_TRUE(mapwright::frmDownload.loaded());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mapwright::frmDownload->window()));
    frmWMS->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmWMS->window()));
    typeNewServer("AddedOne", "one.example");
    typeNewServer("AddedTwo", "two.example");
    selectRow(rowOf("Land Ownership BLM"));
    boxes->answer(forms::vbYes);
    testinput::click(frmWMS->cmdRemove.widget());
    ASSERT_EQ(recordNamed("Land Ownership BLM"), -1);
    const size_t boxesBefore = boxes->asked().size();

    forms::ListView& list = mapwright::frmDownload->tilesetLV;
    int row = 0;
    for (int r = 1; r <= list.ListItems.Count() && row == 0; ++r)
        if (list.ListItems(r).Text() == "Oregon alt 1")
            row = r;
    ASSERT_NE(row, 0);
    apptest::clickCheckBox(list, row);
    ASSERT_TRUE(list.ListItems(row).Checked());
    mapwright::frmDownload->window()->close();
    EXPECT_FALSE(mapwright::frmDownload.loaded());
    EXPECT_EQ(boxes->asked().size(), boxesBefore) << boxes->asked().back().prompt;

    const std::map<std::string, int> steps = savedBatchSteps();
    ASSERT_EQ(steps.count("Oregon alt"), 1u);
    EXPECT_EQ(steps.at("Oregon alt"), 1 << kStepOfOneDegree);
    EXPECT_EQ(steps.at("AddedOne"), 0);
    EXPECT_EQ(steps.at("AddedTwo"), 0);
    EXPECT_EQ(steps.count("Land Ownership BLM"), 0u);
}

TEST_F(WmsServersWindow, ANewServerNeverTakesTheNumberOfARemainingOne)
{
    const int builtIn = WmsServerCount;
    addServer("One", "one.example");
    addServer("Two", "two.example");
    selectRow(rowOf("One"));
    boxes->answer(forms::vbYes);
    frmWMS->cmdRemove_Click();
    // The count is now that of Two's number.
    ASSERT_EQ(WmsServerCount, builtIn + 1);
    addServer("Three", "three.example");
    const int16_t two = WmsServers[static_cast<size_t>(recordNamed("Two"))].InternalNum;
    const int16_t three = WmsServers[static_cast<size_t>(recordNamed("Three"))].InternalNum;
    EXPECT_EQ(two, builtIn + 1);
    EXPECT_NE(three, two);
    EXPECT_EQ(three, builtIn) << "One's number is free again";
    for (int a = 0; a < WmsServerCount; ++a)
        for (int b = a + 1; b < WmsServerCount; ++b)
            EXPECT_NE(WmsServers[static_cast<size_t>(a)].InternalNum, WmsServers[static_cast<size_t>(b)].InternalNum);
}

// A request is one line: Enter, the main key or the keypad's, with Shift or without, types no line
// break into it, and the line breaks of a pasted request are dropped when it is kept, so the
// settings file holds the request on its one line.
TEST_F(WmsServersWindow, ARequestIsKeptAsOneLineWhateverEnterOrAPasteBrings)
{
    frmWMS->Show();
    frmWMS->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmWMS->window()));
    testinput::click(frmWMS->cmdAddClick.widget());
    apptest::typeOver(frmWMS->nametext, "Lines");
    apptest::typeOver(frmWMS->serverText, "lines.example");
    QWidget* request = frmWMS->requestText.widget();
    testinput::click(request);
    QTest::keyClicks(request, "/wms?A");
    const std::pair<Qt::Key, Qt::KeyboardModifiers> enters[] = {
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Return, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : enters) {
        QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
        QTest::keyClicks(request, "&");
    }
    EXPECT_EQ(frmWMS->requestText.Text(), "/wms?A&&&");
    QGuiApplication::clipboard()->setText("LAYERS=a\r\n&FORMAT=png\n");
    QTest::keyClick(request, Qt::Key_V, Qt::ControlModifier);
    testinput::click(frmWMS->cmdUpdate.widget());
    ASSERT_EQ(WmsServers[static_cast<size_t>(WmsServerCount - 1)].DispName, "Lines");
    const std::string kept = "/wms?A&&&LAYERS=a&FORMAT=png";
    EXPECT_EQ(WmsServers[static_cast<size_t>(WmsServerCount - 1)].Request, kept);

    ASSERT_TRUE(mapwright::SaveSettings());
    const QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_EQ(saved.value("CustomWMS/Request" + QString::number(WmsServerCount - 1)).toString().toStdString(), kept);
    std::ifstream file(iniPath);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_TRUE(line.empty() || line.front() == '[' || line.find('=') != std::string::npos)
            << "a line of the settings file that is neither a section nor a value: " << line;
    }
}

// The fields show the server of the selected row however the selection moved, so that Save
// Changes writes into that server.
TEST_F(WmsServersWindow, TheFieldsFollowARowReachedWithTheArrowKeys)
{
    addServer("Alpha", "alpha.example");
    addServer("Beta", "beta.example");
    ASSERT_EQ(rowOf("Beta"), rowOf("Alpha") + 1);
    selectRow(rowOf("Alpha"));
    EXPECT_EQ(frmWMS->nametext.Text(), "Alpha");
    QTest::keyClick(frmWMS->wmsLV.view(), Qt::Key_Down);
    EXPECT_EQ(frmWMS->nametext.Text(), "Beta");
    EXPECT_EQ(frmWMS->serverText.Text(), "beta.example");
    testinput::click(frmWMS->serverText.widget());
    apptest::typeOver(frmWMS->serverText, "beta2.example");
    testinput::click(frmWMS->cmdUpdate.widget());
    EXPECT_EQ(WmsServers[static_cast<size_t>(recordNamed("Beta"))].Server, "beta2.example");
    EXPECT_EQ(WmsServers[static_cast<size_t>(recordNamed("Alpha"))].Server, "alpha.example");
}

// A server is renamed in its name box, which Save Changes keeps; its row takes no new name in
// place, which nothing would keep.
TEST_F(WmsServersWindow, ARowTakesNoNewNameInPlace)
{
    addServer("Alpha", "alpha.example");
    frmWMS->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmWMS->window()));
    const int row = rowOf("Alpha");
    apptest::tryRenamingRow(frmWMS->wmsLV, row, "zz");
    EXPECT_EQ(frmWMS->wmsLV.ListItems(row).Text(), "Alpha");
    EXPECT_EQ(frmWMS->nametext.Text(), "Alpha");
}

TEST_F(WmsServersWindow, RemovalAsksAboutTheServerItRemoves)
{
    addServer("Keep", "keep.example");
    addServer("Drop", "drop.example");
    selectRow(rowOf("Drop"));
    frmWMS->nametext.Text("Keep");
    boxes->answer(forms::vbNo);
    frmWMS->cmdRemove_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("remove WMS Server Drop?"), std::string::npos) << boxes->asked()[0].prompt;
    EXPECT_NE(rowOf("Drop"), 0);
    boxes->answer(forms::vbYes);
    frmWMS->cmdRemove_Click();
    EXPECT_EQ(rowOf("Drop"), 0);
    EXPECT_NE(rowOf("Keep"), 0);
    EXPECT_EQ(recordNamed("Drop"), -1);
    EXPECT_NE(recordNamed("Keep"), -1);
}

TEST_F(WmsServersWindow, EmptyFieldsAndAFullTableAreRefused)
{
    const int before = WmsServerCount;
    frmWMS->cmdAddClick_Click();
    frmWMS->serverText.Text("");
    frmWMS->cmdUpdate_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Please fill out the server and request fields first!");
    EXPECT_EQ(WmsServerCount, before);

    WmsServerCount = 255;
    frmWMS->cmdAddClick_Click();
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(boxes->asked()[1].prompt.rfind("Sorry, no more than 255 servers are allowed.", 0), 0u);
    WmsServerCount = static_cast<int16_t>(before);
}

// A server typed with a port beyond 1 to 65535, new or edited, is refused naming the box, and
// nothing reaches the control or the settings file, as an INI reader sees it; a port in range, or
// none, is taken.
TEST_F(WmsServersWindow, APortOutsideOneTo65535IsRefusedInTheServerBox)
{
    const std::string refusal = "Server port must be a number 1 to 65535.";
    const struct {
        const char* server;
        bool edit; // typed over the last server's, not a new one's
        bool taken;
    } rows[] = {
        {"127.0.0.1:99999", false, false},
        {"127.0.0.1:0", false, false},
        {"127.0.0.1:", false, false},
        {"[::1]:65536", false, false},
        {"https://127.0.0.1:123456", false, false},
        {"127.0.0.1:8080", false, true},
        {"[::1]:65535", false, true},
        {"tiles.example", false, true},
        {"127.0.0.1:99999", true, false},
    };
    frmWMS->Show();
    std::vector<std::string> refused;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.server) + (row.edit ? ", edited" : ""));
        const int count = WmsServerCount;
        const std::string before = typeServerAndUpdate(row.server, row.edit);
        if (row.taken) {
            expectTaken(count);
            continue;
        }
        refused.push_back(row.server);
        expectRefused(refusal, count, before);
    }
    forms::Unload(*frmWMS);
    forms::Unload(*main);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    saved.beginGroup("CustomWMS");
    std::vector<std::string> servers;
    for (const QString& key : saved.childKeys())
        if (key.startsWith("Server"))
            servers.push_back(saved.value(key).toString().toStdString());
    EXPECT_NE(std::find(servers.begin(), servers.end(), "127.0.0.1:8080"), servers.end());
    for (const std::string& server : refused)
        EXPECT_EQ(std::find(servers.begin(), servers.end(), server), servers.end()) << server;
}

// The map requests read the Server box as "https://", a host and ":port", nothing more: an address
// they cannot use (a broken host, letters in the port, another scheme, a path) is refused in the
// box, so that no server is stored whose tiles would wait for ever with no request sent.
TEST_F(WmsServersWindow, AnAddressTheMapRequestsCannotUseIsRefusedInTheServerBox)
{
    const std::string refusal = "Server must be a host name or address, with https:// before it for a secure server "
                                "and :port after it for another port.  The path and its parameters go in the request.";
    const struct {
        const char* server;
        bool taken;
    } rows[] = {
        {"host:abc", false},
        {"[::1", false},
        {"http://host:8080/path", false},
        {"host:99999/wms", false},
        {"https://host:99999/wms", false},
        {"127.0.0.1:8o80", false},
        {"127.0.0.1/wms", false},
        {"[]:80", false},
        {"https://", false},
        {"https://tiles.example:8443", true},
        {"[::1]", true},
        {"map_tiles-2.example", true},
    };
    frmWMS->Show();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.server);
        const int count = WmsServerCount;
        const std::string before = typeServerAndUpdate(row.server, false);
        if (row.taken)
            expectTaken(count);
        else
            expectRefused(refusal, count, before);
    }
}

TEST_F(WmsServersWindow, ShortcutKeysMoveToTheLastServerGivenThem)
{
    addServer("First", "first.example");
    addServer("Second", "second.example");
    selectRow(rowOf("First"));
    frmWMS->setShortcut(2);
    selectRow(rowOf("Second"));
    apptest::resetRecordingControl();
    frmWMS->setShortcut(2);
    int withKey2 = 0;
    for (int n = 0; n < WmsServerCount; ++n)
        withKey2 += WmsServers[static_cast<size_t>(n)].Shortcut == 2;
    EXPECT_EQ(withKey2, 1);
    EXPECT_EQ(WmsServers[static_cast<size_t>(recordNamed("Second"))].Shortcut, 2);
    ASSERT_FALSE(argumentsOfCalls("setCustomWMS").empty());
    EXPECT_EQ(argumentsOfCalls("setCustomWMS")[0][4], "-2");
}

TEST_F(WmsServersWindow, UntickingARowSwitchesTheServerOff)
{
    addServer("Toggle", "toggle.example");
    forms::ListItem& row = frmWMS->wmsLV.ListItems(rowOf("Toggle"));
    apptest::resetRecordingControl();
    row.Checked(false);
    frmWMS->wmsLV_ItemCheck(row);
    EXPECT_EQ(WmsServers[static_cast<size_t>(recordNamed("Toggle"))].Active, 0);
    ASSERT_EQ(argumentsOfCalls("setCustomWMS").size(), 1u);
    EXPECT_EQ(argumentsOfCalls("setCustomWMS")[0][4], "0");
    EXPECT_EQ(argumentsOfCalls("setActiveTileSets").size(), 1u);
    EXPECT_EQ(argumentsOfCalls("forcepaint").size(), 1u);
}

// At its default size the window shows every caption, label and list text whole: as it opens, with
// a server chosen for editing, and once the request box has shown the note of what is added to a
// request. Each picture is kept where MW_MAPSOURCES_SHOTS names a folder.
TEST_F(WmsServersWindow, EveryCaptionShowsWholeAtTheDefaultSize)
{
    frmWMS->Show(forms::vbModeless);
    const std::vector<std::pair<std::string, std::function<void()>>> states = {
        {"opened", [] {}},
        {"editing", [this] { selectRow(1); }},
        {"request-note", [] { frmWMS->requestText.GotFocus(); }},
    };
    const char* keep = std::getenv("MW_MAPSOURCES_SHOTS");
    for (const auto& [name, reach] : states) {
        SCOPED_TRACE(name);
        reach();
        forms_test::pumpFor(50);
        const apptest::CaptionFaults found = apptest::cutTexts(frmWMS->window());
        EXPECT_GE(found.looked, 12);
        EXPECT_TRUE(found.faults.empty()) << found.listed();
        if (keep)
            frmWMS->window()->grab().save(QString::fromStdString(std::string(keep) + "/wms-servers-" + name + ".png"));
    }
    EXPECT_TRUE(frmWMS->Label6.Visible());
}

} // namespace wms_servers_test
