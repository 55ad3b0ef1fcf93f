#pragma once
// Magellan receivers and NMEA live position over a serial port. Magellan units speak NMEA-framed
// $PMGN sentences, each acknowledged by the checksum the other side computed; any receiver that
// streams standard NMEA position sentences serves the live loop.
//
// Every operation sets xferProgress like the Garmin transfers (0 to 99 while records move, 100
// when done, a negative status on failure), answers 0 or -1 and leaves the port closed.
#include <cstdint>
#include <string>
#include <string_view>

#include "terrakit/model/records.h"

namespace terrakit {

// How often one sentence is sent again after an answer that does not acknowledge it, and how
// many copies of an incoming sentence with a wrong checksum are taken, before the link gives up.
inline constexpr int kMagellanMaxResends = 8;
// What one download keeps: the points of the track log and the waypoints beyond the layer's own.
// A unit that sends more is still acknowledged to the end; the rest is dropped and logged.
inline constexpr int kMagellanMaxTrackPoints = 2050;
inline constexpr int kMagellanMaxWaypoints = 600;

// The serial port the Magellan and NMEA jobs talk over: serial port number `port` as the port
// list setting maps it. 0 or -1.
int MagellanOpenPort(int port, int rate);
void MagellanClosePort();

// Writes "body*XX\r\n". With waitAck, reads answers until one acknowledges the checksum sent,
// writing the sentence again after each other answer, at most kMagellanMaxResends times.
int MagellanSendSentence(std::string_view body, bool waitAck);

// Reads one sentence: the text from "$" up to "*" into sentence (at most kMaxNmeaSentence
// characters; a longer line is a failed read), then the checksum digits up to the line feed.
// With sendAck the computed checksum is acknowledged and a sentence whose checksum differs is
// replaced by the next one. checksumOk tells whether the digits matched. 0 or -1.
int MagellanReadSentence(std::string& sentence, bool sendAck, bool* checksumOk = nullptr);

// Opens the port, says HANDON and, above 9600 baud, asks the unit to switch its rate.
int MagellanOpen(int port, int rate);

int MagellanDownloadTracks(int port, int baudRate, Layer& layer);
int MagellanDownloadWaypoints(int port, int baudRate, Layer& layer);
int MagellanUploadTracks(int port, int baudRate, const Layer& layer);
int MagellanUploadWaypoints(int port, int baudRate, const Layer& layer);

// Follows the NMEA position sentences until gpsAbort; record appends every fix to the live track.
// 0 after a user stop, -1 after five unreadable sentences in a row (status -4).
int NmeaLivePosition(int port, int baudRate, bool record);

// The live loop's pause after an unreadable sentence (1000 ms); tests shorten it. The loop
// reads sentences as they arrive and never pauses after a fix: afterFixMs is not used.
void setNmeaLivePauses(int afterFailureMs, int afterFixMs = 0);

} // namespace terrakit
