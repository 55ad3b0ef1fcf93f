/*
 * Declares the class through which a host scripts the map engine, shows its picture and feeds it
 * input, with three private helpers that carry traffic the other way. Automation calls enter
 * through invoke and end in the member bodies of the dispatch map; window messages enter through
 * windowProc and end in the On handlers. Going out, SiteServices forwards requests to the host's
 * site, Sink turns engine events into FireEvent calls, and Frames keeps the last rendered picture
 * until the UI thread shows it. The helpers are held by value and linked by plain pointers, so the
 * pointers have to be set before the helpers are used.
 */
#pragma once
// The control: the object a host creates through the class factory, calls through its dispatch
// interface and draws in its window. It holds no engine state; everything the engine knows is
// global. Its window receives the host's input and the workers' posted messages.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/event_connection.h"
#include "platform/com/member_binding.h"
#include "platform/gfx/device.h"

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"

namespace terrakit {

using win::DropFiles;

// Declared ahead because theControl needs the name before the class body.
class CTerrakitCtrl;

// The control whose window exists; every event and posted message goes through it.
extern std::atomic<CTerrakitCtrl*> theControl;

// com::IControl is the only base, so the IUnknown, IDispatch and IControl calls all reach one
// object and share the one reference count in refs_.
class CTerrakitCtrl final : public com::IControl {
public:
    CTerrakitCtrl();

    // IUnknown
    com::HRESULT queryInterface(const com::GUID& iid, void** out) override;
    uint32_t addRef() override;
    uint32_t release() override;

    // IDispatch: the life of a call (dispatch_call.cpp).
    com::HRESULT getIDsOfNames(const char* name, com::DISPID* id) override;
    // A caller first turns a member's name into an id with getIDsOfNames and then passes that id
    // here with its arguments as variants. That is why the member bodies keep to simple parameter
    // types: numbers, com::Bool, C strings, and pointers to numbers for values handed back.
    com::HRESULT invoke(com::DISPID id, com::Variant* args, unsigned count, com::Variant* result, com::ExcepInfo* excep,
        unsigned* argError) override;

    // IControl
    com::HRESULT setClientSite(com::IControlSite* site) override;
    // The cookie names the new connection and is what unadvise needs to end it, so a host has to
    // keep one for each sink it advises.
    com::HRESULT advise(com::IDispatch* sink, uint32_t* cookie) override;
    com::HRESULT unadvise(uint32_t cookie) override;
    com::HRESULT createWindow(win::HWND* window) override;
    com::HRESULT destroyWindow() override;
    com::HRESULT draw(com::DeviceContext& dc, const com::Rect& bounds) override;
    com::HRESULT getPropertyPages(com::GUID* pages, unsigned capacity, unsigned* count) override;

    win::HWND window() const { return window_; }
    // Fires one event to the advised sinks; UI thread only (engine code uses raiseEvent).
    void FireEvent(const EngineEvent& event);
    // The span only borrows the values, so the caller's array has to live until this returns.
    // Sink::fireInPlace comes here directly, without an EngineEvent being built.
    void FireEvent(EventId id, std::span<const EventArg> values);

    // The window's message map.
    win::LRESULT windowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    int OnCreate();
    void OnDestroy();
    void OnDraw(com::DeviceContext& dc, const com::Rect& bounds);
    void OnDropFiles(const DropFiles& drop);
    // Input handlers (control_input.cpp): each hands the message to the interaction code.
    bool PreTranslateMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    // Runs handleMouseMove inside guarded, under this method's name, as the button presses and the
    // left release do with their own handlers.
    void OnMouseMove(int x, int y);
    // Takes the mouse capture before the press is handled, as the left button does, so a right
    // drag keeps reporting here once the pointer has left the window.
    void OnRButtonDown(int x, int y);
    void OnRButtonUp(int x, int y);
    // Hands delta to zoomBySteps unscaled, so any conversion from raw wheel units has to happen
    // before the call. The pointer position is reported again afterwards, because a zoom can move
    // the map under a pointer that stays still.
    void OnMouseWheel(int delta);
    // Ignores both arguments and just runs SizeChanged, so passing other numbers here does not
    // alter the result.
    void OnSize(int width, int height);
    // Only key is used. PreTranslateMessage takes repeat from the low 16 bits of lParam and flags
    // from the high 16: an lParam of 0x01480001 gives repeat 1 and flags 0x0148.
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
    // PreTranslateMessage sends releases of the navigation keys here as well as their presses to
    // OnKeyDown, so mapKeyUp sees the end of what mapKeyDown began.
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags);

    // Member bodies of the dispatch map (m_ and the method name). Files, tracks, edits:
    int16_t m_removeTrack(const char* filename);
    int16_t m_toggleTrack(const char* filename);
    int16_t m_setColor(const char* filename, int32_t color);
    int16_t m_newLayer(const char* filename);
    int16_t m_saveLayer(const char* filename, const char* newname);
    int16_t m_addTrack(const char* filename, int16_t doPaint, int16_t GIS);
    void m_setTrackProps(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5, const char* t6,
        const char* filename, int32_t tracknum, float width, int16_t alpha, int16_t pattern, int32_t color);
    void m_setLayerProps(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5, const char* t6,
        const char* t7, const char* t8, const char* filename);
    int16_t m_getLayerPicProps(const char* filename);
    int16_t m_getLayerProps(const char* filename, int16_t trackOnly);
    int16_t m_mergeFiles(const char* filename, int16_t final);
    int16_t m_addDLTracks(const char* path, int16_t option);
    // Receiver jobs (control_methods_devices.cpp):
    int16_t m_getXferProgress();
    int16_t m_gpsComm(int16_t typ, int16_t port, int16_t GPSType, int16_t baud, const char* filename,
        com::Bool mergeActive, com::Bool downloadSaved, com::Bool mergeSaved);
    // One of two bodies in this list without the m_ prefix, the other being spotReplay, so a
    // search for m_ misses both.
    int32_t requestDLTracks(int16_t command, int32_t tracknum);
    int32_t m_requestLivePos();
    // Points and waypoints (control_methods_files_edits.cpp):
    int16_t m_insertPressed();
    int16_t m_deletePressed();
    int16_t m_doUndo();
    // A null filename is passed on as an empty string, so applyMergeFunction does not have to deal
    // with null. Its result is narrowed to 16 bits.
    int16_t m_mergeFunc(int16_t typ, const char* filename);
    // Returns the result of applyClickChoice narrowed to int16_t, so only codes from -32768 to
    // 32767 come through unchanged.
    int16_t m_makeChoice(int16_t choice);
    int16_t m_GetTrack(const char* filename, int32_t tracknum);
    void m_setMapPosToPoint(const char* filename, int32_t tracknum, int32_t pointnum);
    int16_t m_deletePoint(const char* filename, int32_t tracknum, int32_t pointnum);
    int32_t m_copyWaypoint(const char* filesource, const char* filedest, int32_t wpnumber);
    int32_t m_addWayPoint(double easting, double northing, double ele, int16_t zone, const char* name,
        const char* comment, const char* desc, const char* waytype, const char* url, const char* urlname,
        const char* symbol, const char* filename, int32_t number);
    double m_computeArea(const char* filename, int32_t tracknum);
    int16_t m_requestWPDialog(const char* filename, int32_t number);
    void m_requestEditTrack(const char* filename, int32_t tracknum);
    int32_t m_convertTrackPointToWaypoint(const char* filename, int32_t tracknum, int32_t pointnum);
    // The profile chart (control_methods_files_profile.cpp):
    int16_t m_GetProfile(const char* filename, int32_t track, int32_t segment);
    int16_t m_showProfilePosition(const char* filename, int32_t track, double dist);
    int32_t m_showTrackInterval(const char* filename, int32_t track, double startdist, double enddist, double extra);
    // View and display settings:
    int16_t m_SetZoom(float zoom);
    int16_t m_setMouseMode(int16_t mode);
    int16_t m_setTileSet(int16_t tileset, int16_t force);
    int16_t m_setAerialMode(com::Bool useUrban);
    int16_t m_activate(int16_t state);
    int16_t m_setDefaultColor(int16_t index, int32_t color);
    void m_setCoordType(int16_t coordType, int16_t datumType, int16_t unitType, com::Bool showScale, int16_t showGrid,
        int16_t showLLGrid);
    void m_setShadeType(int32_t shadeBy, double speedLimit, double minSpeed);
    int16_t m_setShowTracks(com::Bool show);
    int16_t m_setShadeTracks(com::Bool shade);
    int16_t m_setShowWayPoints(com::Bool show);
    int16_t m_setShowPhotos(int16_t show);
    void m_setIcon(int32_t iconNum);
    void m_setBreakTrackSegs(int16_t doBreak);
    int16_t m_setWaypointFontProps(com::Bool background, com::Bool shadow, int32_t shadowColor);
    int16_t m_setWaypointTextDisp(int32_t field, double iconsize);
    int16_t m_setGridProps(double wid, int16_t alpha);
    int16_t m_setArrowProps(int16_t alpha, double size, double interval, int32_t color);
    int16_t m_setupFont(
        int32_t index, const char* fontname, int32_t pointsize, com::Bool bold, com::Bool italic, int32_t color);
    int16_t m_forcepaint(com::Bool painttiles);
    void m_setAlpha(int16_t doalpha, double alphaval);
    void m_setImageProps(int32_t tileset1, int32_t tileset2, double alphaval, double brightVal, double contrastVal,
        double sharpVal, double extraVal);
    int16_t m_setRelief(int16_t shadeRelief, int16_t detail, float angle, int16_t finalOnly, int16_t alpha, float exag);
    // com::Bool belongs to the dispatch side, so the body converts the three flags of that type to
    // bool before the engine's settings receive them.
    int16_t m_set3dSettings(int32_t numVertices, float unitSize, com::Bool invertMouse, int16_t interpolation,
        float verticalExag, com::Bool showTracks, com::Bool showWayPoints, int16_t forceNasa, float textureRatio,
        int16_t showBall, int16_t showTransition);
    // View position and zoom, mouse and keys, playback:
    int16_t m_sizeChanged();
    int16_t m_setMapPos(double posX, double posY, int16_t zone, const char* filename);
    // The position and its zone come back through the pointers, since the return value has room
    // for one 16-bit number only.
    int16_t m_getUTMPos(double* x, double* y, int16_t* gZone);
    int16_t m_setInitZoomAndTile(double zoom, int16_t tileset);
    void m_setZoomLimit(double zoomLimit, double zoomAmount);
    void m_setNumZoomSteps(int32_t numZSteps);
    int32_t m_setMouseWheel(int16_t reverseMouseWheel);
    int16_t m_setNudgeFactor(int16_t xoffset, int16_t yoffset, int16_t active, int32_t tileset);
    int16_t m_resetKeys();
    int16_t m_setKey(int16_t key, int16_t keycode);
    void m_setAutoFollow(int16_t autoFollow);
    void m_setAutoZoom(int16_t autoZoom);
    void m_setMultiOffset(int16_t multioffset);
    int16_t m_setMultiPointClick(int16_t setMultiPoint);
    int16_t m_setMultiHUD(int16_t v1, int16_t v2, int16_t v3, int16_t v4, int16_t v5, int16_t v6, int16_t v7,
        int16_t v8, int16_t v9, int16_t v10, int16_t v11, int16_t v12);
    // Network:
    int16_t m_setInternetSettings(com::Bool bUseProxy, const char* strProxy, int32_t lProxyPort,
        const char* strProxyName, const char* strProxyPass, int32_t lNumThreads, int32_t lTimeout,
        com::Bool bPersistent);
    int32_t m_downloadFromMW(const char* filename, const char* pathtosave);
    int32_t m_startBoxDownload(int32_t active1, int32_t active2, int32_t active3, int16_t doElevation);
    int32_t m_getBatchProgress();
    void m_checkDownloads();
    void m_setDownloading(com::Bool downloading);
    // Map sources, the view export, place search and folders (control_methods_mapsources.cpp):
    int32_t m_setActiveTileSets(int32_t active, int32_t active2);
    int16_t m_setCustomWMS(
        int16_t num, const char* name, const char* server, const char* request, int16_t active, int16_t download);
    int16_t m_setMyTopo16(int16_t use16);
    int16_t m_setElevTiles(int16_t cmd, int16_t relief, int16_t contour, double* minEle, double* maxEle);
    int16_t m_exportView(const char* filename, int32_t width, int32_t height, int32_t includeWorldFile,
        int32_t includeProfile, int16_t tileset, int32_t includeLogo, int32_t drawOrder, int32_t exporttileset,
        int32_t scaleFont);
    int32_t m_searchGPX(const char* filename, const char* searchstring, int32_t option1, const char* option2);
    int32_t m_gotoSearchResult(int32_t number, int32_t option);
    int16_t m_orderMap(int16_t choice);
    void m_setDefaultTracksDir(const char* directory);
    com::Text m_getCustomMapsDir();
    // The view-parameter file (control_methods_viewfile.cpp):
    int16_t m_exportViewParams(const char* filename, int32_t width, int32_t height);
    // Printing the view on the host's printer page (control_methods_print.cpp):
    int16_t m_startprint(int32_t printer);
    // Jobs and tools:
    // Uploads the log with the sender's address and comments.
    int16_t m_sendCrashReport(const char* email, const char* comments);
    int16_t m_makeGraph(int32_t pthresh, int32_t fthresh, int32_t cthresh, const char* filename,
        int16_t showConstruction, int16_t showReduction);
    int16_t m_getGraphProgress();
    int16_t m_startSimulation(int16_t cmd, int32_t totalTime);
    void m_setSimAnimation(int32_t doPaint, int32_t speed);
    // Analysis tools:
    int16_t m_doSpline(const char* filename, int32_t tracknum, int16_t cmd, int32_t numPoints, double mult);
    // The fit runs to its end on the calling thread. A result of 0 sets the number of picked
    // tracks to 1 under sceneLock; other results leave that number as it was. A repaint is
    // requested either way.
    int16_t m_doSnakes(const char* filename, int16_t delta, double beta, double zeta, double omega);
    int32_t m_requestClimbingStats(const char* filename, int32_t command, int16_t datasource, double mingain,
        double extra1, double extra2, double extra3, int16_t toggle1, int16_t toggle2);
    int32_t m_requestLapAnalysis(const char* filename, int32_t command, com::Bool exportFlag, const char* expfilename,
        double mindist, double interval, double p1, double p2);
    int16_t m_setAthleteStats(const char* name, float age, int16_t sex, float height, float weight, int16_t type,
        const char* filename, float dist, float slope, int32_t time, float restHR, float maxHR, float tmp, float tmp2,
        const char* tmp3);
    double m_computeGOVSS(const char* filename, double param, const char* results);
    double m_attachPower(int16_t command, const char* filename, const char* pfilename, double offset);
    int16_t m_nimbo(int16_t cmd, const char* polygon, const char* gpxdir, const char* originfile,
        const char* networkfile, int32_t doNetwork, double opt);
    int16_t spotReplay(int16_t cmd, const char* prefix);
    // The photo tools (control_methods_photos.cpp):
    int32_t m_Geosnap(const char* layer, const char* destination, int32_t width, int32_t height);
    int32_t m_setPicProps(const char* filename, const char* picDirectory, const char* picHTMLDirectory,
        int32_t picOffset, int16_t placeWaypoints, int16_t removeOld, const char* urlPrefix, int16_t writeExif);
    int16_t m_addUserMap(const char* filename, int16_t alpha, int16_t enabled, int16_t drawOrder, int16_t newMap);
    int16_t m_setCalibrationPoint(
        const char* filename, int16_t imagex, int16_t imagey, double lat, double lon, int16_t pointNumber);
    double m_cmdDebug(int16_t command, const char* filename, const char* pfilename, double v1, double v2);
    // Gives startMultiPlayback a set of callbacks with which the playback counts drawn markers,
    // shows a status text and paints its steps. In the 3-D view a step turns auto-follow off, sets
    // both texture ratios to 1 while the texture is regenerated, and then puts the host's ratios
    // back. In other views it calls Paint(1) when auto-follow or auto-zoom is on, and Paint(0)
    // otherwise.
    com::Text m_doMultiPlay(int16_t cmd, double secondsToAdvance);
    int16_t m_getSimStatus(
        double* simTime, int32_t* numCount, int32_t* nTrips, int32_t* nFreeAgents, double* tTripTime);
    int32_t m_findTrails(const char* indir, const char* outdir, const char* indir2, const char* outdir2,
        int32_t tileset, int32_t b1, int32_t b2, int32_t b3, int32_t b4, double d1, double d2, double d3, int32_t t1,
        int32_t t2, int32_t t3);
    // Start-up:
    float m_getVersion();
    int16_t m_initLogFile(const char* logpath);
    int16_t m_initialize(
        int16_t memPercent, const char* mapfilename, const char* logpath, const char* demdir, int32_t demcache);

private:
    // Private, so code outside the class can neither delete a control nor put one on the stack; a
    // holder gives up its share through release.
    ~CTerrakitCtrl();

    // Forwards the engine's requests to the host's site.
    class SiteServices : public HostServices {
    public:
        // Null at first, because the control exists before the host calls setClientSite. A plain
        // pointer counts no reference by itself, so any addRef and release that keep the site
        // alive have to be written out where it is set.
        com::IControlSite* site = nullptr;
        int messageBox(const std::string& text, const std::string& title, unsigned style) override;
        bool openUrl(const std::string& url) override;
        void setCursor(int cursorId) override;
        // Gives the host the cursor a worker asked for last.
        void applyPostedCursor();
        // One slot, not a queue: if workers ask for cursor 2 and then 5 before applyPostedCursor
        // runs, only 5 reaches the host. It is atomic because workers write it while the UI thread
        // reads it.
        std::atomic<int> postedCursor{kNoCursor};
        // Marks the slot as empty, so -1 must not be used as a cursor id.
        static constexpr int kNoCursor = -1;
        void setFocus() override;
        bool clientRect(int& width, int& height) override;
        bool printablePage(intptr_t printer, int& width, int& height) override;
        bool printPicture(intptr_t printer, const std::vector<uint32_t>& pixels, int width, int height, int left,
            int top, int right, int bottom) override;
        bool clipboardPicture(std::vector<uint32_t>& pixels, int& width, int& height) override;
    };

    // Where the device presents: the size of the host's area, and the last frame, which drawing
    // the control shows.
    class Frames : public gfx::FrameSink {
    public:
        // Null until it is set, so it has to be wired before a device uses this sink.
        SiteServices* services = nullptr;
        gfx::Point clientSize() const override;
        // The pitch is the distance in bytes between the starts of two rows and can exceed width *
        // 4. With a width of 100 and a pitch of 512, a row holds 400 bytes of pixels and the next
        // begins 512 bytes on, so rows have to be copied one by one when frame_ is packed tightly.
        void present(const uint32_t* pixels, int width, int height, int pitchBytes) override;
        // Hands the last frame to the host's site; on the UI thread.
        void showOnSite();

    private:
        // Atomic because mutex_ does not cover it; the presenting thread and the UI thread may
        // touch it without the lock.
        std::atomic<bool> showPending_{false};
        std::mutex mutex_; // guards frame_, its size and fresh_
        std::vector<uint32_t> frame_;
        // Must change together with frame_ under mutex_: a reader that paired a new, larger size
        // with the old pixels would run past the end of the vector. Both are 0 until the first
        // frame.
        int width_ = 0, height_ = 0;
        bool fresh_ = false; // frame_ holds a frame not shown yet
        // The frame the host was last given; the UI thread's alone.
        std::vector<uint32_t> shown_;
        // Kept apart from width_ and height_ because a frame of another size can arrive while the
        // host still uses the old one. Being the UI thread's alone, these need no lock.
        int shownWidth_ = 0, shownHeight_ = 0;
    };

    // Delivers the engine's events to the advised sinks.
    class Sink : public EventSink {
    public:
        // Has to be set before the first event, because both overrides call through it.
        CTerrakitCtrl* control = nullptr;
        // Fires on the thread that calls it. FireEvent is for the UI thread only, so an event has
        // to be brought to that thread before it reaches this sink.
        void fire(const EngineEvent& event) override { control->FireEvent(event); }
        void fireInPlace(EventId id, std::span<const EventArg> args) override { control->FireEvent(id, args); }
    };

    // Starts at one, so the creator already owns a reference and does not add its own before the
    // matching release.
    std::atomic<uint32_t> refs_{1};
    com::EventConnection connection_;
    // The texts of the event being fired, rewritten for the next one (the sinks copy what they
    // keep); an event fired from a sink's handler meanwhile gets strings of its own. UI thread only.
    static constexpr size_t kMaxEventArgs = 16;
    // One reusable string for each argument, which limits an event to 16 of them; an event with
    // more needs a larger kMaxEventArgs first.
    std::array<com::ReusedBstr, kMaxEventArgs> eventTexts_;
    // Above zero while an event is being delivered. If a handler calls back into the control and
    // so causes a second event, the depth shows that eventTexts_ is still being read by the outer
    // event's sinks and must not be rewritten. A plain int is enough because only the UI thread
    // fires.
    int firingDepth_ = 0;
    // 0 while there is no window. The button presses pass it to SetCapture, so it has to be set
    // before input arrives.
    win::HWND window_ = 0;
    // Stands before frames_, which reaches the host through a SiteServices pointer: members are
    // destroyed in reverse order, so frames_ goes first.
    SiteServices siteServices_;
    Frames frames_;
    // The last member, so it is destroyed first, while the event texts that FireEvent works with
    // still exist.
    Sink sink_;
};

} // namespace terrakit
