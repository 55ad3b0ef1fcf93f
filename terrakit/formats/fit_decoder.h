#pragma once
// An incremental decoder of the FIT protocol (the binary activity files of fitness devices): file
// header, normal and compressed-timestamp record headers, definition and data messages in either
// byte order, the base types and the file CRC. The fields it knows are copied into one fixed
// message structure per data message, laid out by a built-in table of message definitions; it
// allocates nothing while it decodes.
#include <array>
#include <cstddef>
#include <cstdint>

namespace terrakit {

// One field of a built-in message definition.
struct FitFieldDef {
    uint8_t number;
    uint8_t size;
    uint8_t baseType;
};

struct FitMessageDef {
    uint16_t global;
    const FitFieldDef* fields;
    uint8_t count;
};

// The built-in definition of a global message number, or nullptr when there is none.
const FitMessageDef* findFitDefinition(uint16_t global);
// Offset of field 253 (the timestamp) in the definition's structure, or 255 when it has none.
uint8_t fitTimestampOffset(const FitMessageDef& def);
// Offset of a field in the structure of a definition, or -1.
int fitFieldOffset(const FitMessageDef& def, uint8_t number);

// The FIT CRC-16 (CRC-16/ARC: reflected polynomial 0xA001, initial value 0) of bytes, continued
// from crc.
uint16_t fitCrc(uint16_t crc, const uint8_t* bytes, size_t length);
// True when the file CRC of the FIT file at the start of bytes is right, as the decoder would
// find it at the file's end; a file too short to hold its CRC, or without a header, answers false.
bool fitFileCrcMatches(const uint8_t* bytes, size_t length);

enum FitResult : int {
    kFitChunkUsed = 0,   // call again with the next chunk
    kFitMessage = 1,     // a data message is complete; call again with the same chunk
    kFitError = 2,       // a wrong CRC, an unknown base type, a file ending inside a message
    kFitEnd = 3,         // end of file with a correct CRC
    kFitUnsupported = 4, // protocol version 3 or later
    kFitNotFit = 5,      // the header lacks the ".FIT" signature
};

class FitDecoder {
public:
    static constexpr int kMaxMatchedFields = 68;
    static constexpr size_t kStructureBytes = 512;

    void reset();
    // Consumes bytes of the chunk from the saved position; see FitResult.
    int decode(const uint8_t* chunk, size_t length);
    // Leaves the CRC to the caller (fitFileCrcMatches): the end of the file answers kFitEnd
    // whatever its CRC.
    void leaveCrcToCaller();
    // Fills the structure only for data messages of the global number `filled`, for a pass that
    // counts messages: the others are still reported, with their global number, but their
    // structure is not to be read.
    void fillOnly(uint16_t filled);

    // The global message number and built-in definition of the message just completed.
    uint16_t global() const { return locals_[local_].global; }
    const FitMessageDef* definition() const { return current_; }
    const uint8_t* structure() const { return structure_.data(); }
    // Bytes of the file consumed so far (for the place where decoding stopped).
    uint64_t consumed() const { return consumed_; }

    // Fills the structure with the fill value of each field's base type.
    void initFitMessage(const FitMessageDef& def);

private:
    enum class State : uint8_t {
        FileHeader,
        RecordHeader,
        Reserved,
        Architecture,
        GlobalNumber1,
        GlobalNumber2,
        FieldCount,
        FieldNumber,
        FieldSize,
        BaseType,
        DeveloperFieldCount,
        DeveloperFieldNumber,
        DeveloperFieldSize,
        DeveloperDataIndex,
        FieldData,
    };

    struct Matched {
        uint8_t baseType;
        uint8_t position; // of the field's first byte in the data message
        uint8_t offset;   // in the message structure
        uint8_t size;
    };

    struct LocalDefinition {
        uint8_t reserved = 0;
        uint8_t architecture = 0;
        uint16_t global = 0xFFFF;
        uint8_t matchedCount = 0;
        const FitMessageDef* builtIn = nullptr;
        bool plainCopy = true; // no entry needs its bytes reversed or its string cut
        uint8_t timestampOffset = 255;
        std::array<Matched, kMaxMatchedFields> matched{};
    };

    bool skipsFilling() const { return !fillAll_ && locals_[local_].global != onlyFilled_; }
    int step(uint8_t byte);
    int recordHeader(uint8_t byte);
    int developerFieldByte(uint8_t byte);
    State afterFieldDefinitions() const;
    int fieldData(uint8_t byte);
    int finishEntry(const Matched& entry);
    int finishDataMessage();
    bool fastDataMessage(const uint8_t* bytes, size_t available, int& result);

    State state_ = State::FileHeader;
    uint64_t bytesLeft_ = 3;
    uint16_t crc_ = 0;
    size_t position_ = 0;
    uint64_t consumed_ = 0;
    uint32_t counter_ = 0;
    uint8_t local_ = 0;
    uint8_t fieldIndex_ = 0;
    uint8_t fieldCount_ = 0;
    bool fieldMatched_ = false;
    uint8_t entryIndex_ = 0;
    uint8_t entryCopied_ = 0;
    uint8_t headerSize_ = 0;
    bool withDeveloperFields_ = false; // the definition being read lists developer fields
    std::array<LocalDefinition, 16> locals_{};
    std::array<uint32_t, 16> messageSizes_{};
    const FitMessageDef* current_ = nullptr;
    bool checkCrc_ = true;
    bool fillAll_ = true;
    uint16_t onlyFilled_ = 0xFFFF; // the one global number filled unless fillAll_
    uint32_t lastTimestamp_ = 0;
    uint8_t lastTimeOffset_ = 0;
    std::array<uint8_t, kStructureBytes> structure_{};
};

} // namespace terrakit
