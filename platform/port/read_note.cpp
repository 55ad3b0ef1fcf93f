/*
 * Keeps one note per thread, which stays until noteRead replaces it or forgetReadNote clears it.
 */
#include "platform/port/read_note.h"

#include <utility>

namespace port {
namespace {

thread_local std::string lastNote;

} // namespace

std::string lastReadNote() { return lastNote; }

void noteRead(std::string note) { lastNote = std::move(note); }

void forgetReadNote() { lastNote.clear(); }

} // namespace port
