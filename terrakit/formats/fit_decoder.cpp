#include "terrakit/formats/fit_decoder.h"

#include <algorithm>
#include <cstring>

namespace terrakit {
namespace {

constexpr uint8_t kFitTimestampField = 253;
constexpr uint32_t kFitNoTimestamp = 0xFFFFFFFFu;
// The highest protocol major version read: 2 adds developer fields, which are skipped.
constexpr uint8_t kFitMaxProtocolMajor = 2;
// In a normal record header: a definition message, and one that lists developer fields too.
constexpr uint8_t kFitDefinitionBit = 0x40;
constexpr uint8_t kFitDeveloperDataBit = 0x20;

// Size and fill value of each base type (index = base type byte AND 0x1F); multi-byte fills are
// little-endian.
struct FitBaseType {
    uint8_t size;
    uint8_t fill[8];
};
constexpr FitBaseType kFitBaseTypes[] = {
    {1, {0xFF}},                                           // enum
    {1, {0x7F}},                                           // sint8
    {1, {0xFF}},                                           // uint8
    {2, {0xFF, 0x7F}},                                     // sint16
    {2, {0xFF, 0xFF}},                                     // uint16
    {4, {0xFF, 0xFF, 0xFF, 0x7F}},                         // sint32
    {4, {0xFF, 0xFF, 0xFF, 0xFF}},                         // uint32
    {1, {0x00}},                                           // string
    {4, {0x00, 0x00, 0x80, 0x4F}},                         // float32
    {8, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x43}}, // float64
    {1, {0x00}},                                           // uint8z
    {2, {0x00, 0x00}},                                     // uint16z
    {4, {0x00, 0x00, 0x00, 0x00}},                         // uint32z
    {1, {0xFF}},                                           // byte
};
constexpr uint8_t kFitBaseTypeCount = 14;

constexpr FitFieldDef kRecordFields[] = {
    {253, 4, 0x86},
    {0, 4, 0x85},
    {1, 4, 0x85},
    {5, 4, 0x86},
    {11, 4, 0x85},
    {19, 4, 0x86},
    {29, 4, 0x86},
    {2, 2, 0x84},
    {6, 2, 0x84},
    {7, 2, 0x84},
    {9, 2, 0x83},
    {28, 2, 0x84},
    {32, 2, 0x83},
    {33, 2, 0x84},
    {3, 1, 0x02},
    {4, 1, 0x02},
    {8, 3, 0x0D},
    {10, 1, 0x02},
    {12, 1, 0x02},
    {13, 1, 0x01},
    {17, 5, 0x02},
    {18, 1, 0x02},
    {30, 1, 0x02},
    {31, 1, 0x02},
    // The enhanced altitude and speed: those of newer devices, on 32 bits.
    {78, 4, 0x86},
    {73, 4, 0x86},
};
constexpr FitFieldDef kEventFields[] = {
    {253, 4, 0x86},
    {3, 4, 0x86},
    {2, 2, 0x84},
    {0, 1, 0x00},
    {1, 1, 0x00},
    {4, 1, 0x02},
};
// The time of day (253) that a second of the device's own clock (1) fell on: it dates the
// timestamps counted from the device's power-on.
constexpr FitFieldDef kTimestampCorrelationFields[] = {
    {253, 4, 0x86},
    {1, 4, 0x86},
};
// The other messages are consumed only for their timestamp, which feeds the base of compressed
// timestamps; their other fields are skipped.
constexpr FitFieldDef kTimestampOnly[] = {{253, 4, 0x86}};

constexpr FitMessageDef fitUntimed(uint16_t global) { return {global, nullptr, 0}; }
constexpr FitMessageDef fitTimed(uint16_t global) { return {global, kTimestampOnly, 1}; }

// Looked up in this order; the first match wins.
constexpr FitMessageDef kFitDefinitions[] = {
    fitUntimed(105),
    fitUntimed(0),
    fitUntimed(49),
    fitUntimed(35),
    fitUntimed(1),
    fitUntimed(37),
    fitUntimed(38),
    fitUntimed(39),
    fitUntimed(2),
    fitUntimed(3),
    fitUntimed(4),
    fitUntimed(5),
    fitUntimed(6),
    fitUntimed(7),
    fitUntimed(12),
    fitUntimed(8),
    fitUntimed(9),
    fitUntimed(10),
    fitUntimed(15),
    fitTimed(34),
    fitTimed(18),
    fitTimed(19),
    fitTimed(101),
    {20, kRecordFields, static_cast<uint8_t>(std::size(kRecordFields))},
    {21, kEventFields, static_cast<uint8_t>(std::size(kEventFields))},
    fitTimed(23),
    fitUntimed(78),
    fitUntimed(31),
    fitUntimed(32),
    fitUntimed(26),
    fitUntimed(27),
    fitUntimed(28),
    fitTimed(33),
    fitTimed(30),
    fitTimed(51),
    fitTimed(103),
    fitTimed(55),
    {162, kTimestampCorrelationFields, static_cast<uint8_t>(std::size(kTimestampCorrelationFields))},
};
static_assert(std::size(kFitDefinitions) == 38);

// CRC-16/ARC eight bytes at a time ("slicing by 8"): table k gives the CRC of a byte followed by
// k zero bytes, so that eight lookups replace eight dependent steps.
using FitCrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr FitCrcTables makeCrcTables()
{
    FitCrcTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
        tables[0][i] = crc;
    }
    for (size_t k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            tables[k][i] = static_cast<uint16_t>((tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF]);
    return tables;
}
constexpr FitCrcTables kFitCrcTables = makeCrcTables();

inline uint16_t fitCrcByte(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ kFitCrcTables[0][(crc ^ byte) & 0xFF]);
}

// The offset of a field in a definition's structure and its size; false when it has none.
bool locateFitField(const FitMessageDef& d, uint8_t number, uint8_t& offset, uint8_t& size)
{
    unsigned at = 0;
    for (uint8_t i = 0; i < d.count; ++i) {
        if (d.fields[i].number == number) {
            offset = static_cast<uint8_t>(at);
            size = d.fields[i].size;
            return true;
        }
        at += d.fields[i].size;
    }
    return false;
}

// What a data message of each built-in definition starts from, worked out once: the structure
// filled with the fill values, its size and the offset of the timestamp.
struct FitPrepared {
    std::array<uint8_t, FitDecoder::kStructureBytes> fill{};
    size_t size = 0;
    uint8_t timestampOffset = 255;
};

const FitPrepared& fitPreparedOf(const FitMessageDef& d)
{
    static const auto prepared = [] {
        std::array<FitPrepared, std::size(kFitDefinitions)> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            const FitMessageDef& def = kFitDefinitions[i];
            size_t at = 0;
            for (uint8_t f = 0; f < def.count; ++f) {
                const FitFieldDef& field = def.fields[f];
                const FitBaseType& type =
                    kFitBaseTypes[std::min<uint8_t>(field.baseType & 0x1F, kFitBaseTypeCount - 1)];
                for (uint8_t b = 0; b < field.size; ++b)
                    table[i].fill[at + b] = type.fill[b % type.size];
                at += field.size;
            }
            table[i].size = at;
            table[i].timestampOffset = fitTimestampOffset(def);
        }
        return table;
    }();
    return prepared[static_cast<size_t>(&d - kFitDefinitions)];
}

uint32_t fitLittle32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

const FitMessageDef* findFitDefinition(uint16_t global)
{
    for (const FitMessageDef& d : kFitDefinitions)
        if (d.global == global)
            return &d;
    return nullptr;
}

uint8_t fitTimestampOffset(const FitMessageDef& d)
{
    uint8_t offset = 0, size = 0;
    return locateFitField(d, kFitTimestampField, offset, size) ? offset : 255;
}

int fitFieldOffset(const FitMessageDef& d, uint8_t number)
{
    uint8_t offset = 0, size = 0;
    return locateFitField(d, number, offset, size) ? offset : -1;
}

uint16_t fitCrc(uint16_t crc, const uint8_t* bytes, size_t length)
{
    const auto& t = kFitCrcTables;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint16_t x = static_cast<uint16_t>(crc ^ (bytes[i] | bytes[i + 1] << 8));
        crc = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][bytes[i + 2]] ^ t[4][bytes[i + 3]] ^
            t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]]);
    }
    for (; i < length; ++i)
        crc = fitCrcByte(crc, bytes[i]);
    return crc;
}

bool fitFileCrcMatches(const uint8_t* bytes, size_t length)
{
    // The running CRC over the header (with its own CRC, when it has one), the data and the file
    // CRC comes to zero, which is how the decoder checks it too.
    if (length < 12 || bytes[0] < 12)
        return false;
    const uint64_t covered = uint64_t(bytes[0]) + fitLittle32(bytes + 4) + 2;
    return covered <= length && fitCrc(0, bytes, static_cast<size_t>(covered)) == 0;
}

void FitDecoder::reset() { *this = FitDecoder(); }

void FitDecoder::leaveCrcToCaller() { checkCrc_ = false; }

void FitDecoder::fillOnly(uint16_t filled)
{
    fillAll_ = false;
    onlyFilled_ = filled;
}

void FitDecoder::initFitMessage(const FitMessageDef& d)
{
    // Whole blocks of a fixed size are copied inline, where a copy of the exact size is a library
    // call on every message; the structure and the fill are long enough for the rounding.
    constexpr size_t kBlock = 32;
    static_assert(kStructureBytes % kBlock == 0);
    const FitPrepared& prepared = fitPreparedOf(d);
    const size_t rounded = (prepared.size + kBlock - 1) & ~(kBlock - 1);
    for (size_t at = 0; at < rounded; at += kBlock)
        std::memcpy(structure_.data() + at, prepared.fill.data() + at, kBlock);
}

int FitDecoder::decode(const uint8_t* chunk, size_t length)
{
    while (position_ < length) {
        if (state_ == State::FieldData && counter_ == 0) {
            int result = 0;
            if (fastDataMessage(chunk + position_, length - position_, result)) {
                if (result >= 0)
                    return result;
                continue;
            }
        }
        const uint8_t byte = chunk[position_++];
        ++consumed_;
        const int result = step(byte);
        if (result >= 0)
            return result;
    }
    position_ = 0;
    return kFitChunkUsed;
}

// A whole data message that lies in the chunk, clear of the CRC, is taken at once: the same
// result as byte by byte, several times faster.
bool FitDecoder::fastDataMessage(const uint8_t* bytes, size_t available, int& result)
{
    const uint32_t size = messageSizes_[local_];
    if (available < size || bytesLeft_ <= uint64_t(size) + 1)
        return false;
    if (checkCrc_)
        crc_ = fitCrc(crc_, bytes, size);
    bytesLeft_ -= size;
    position_ += size;
    consumed_ += size;
    state_ = State::RecordHeader;
    result = -1;
    if (!current_)
        return true;
    const LocalDefinition& local = locals_[local_];
    if (skipsFilling()) {
        result = local.matchedCount > 0 ? kFitMessage : -1;
        return true;
    }
    if (local.plainCopy) {
        for (uint8_t i = 0; i < local.matchedCount; ++i) {
            const Matched& entry = local.matched[i];
            uint8_t* to = structure_.data() + entry.offset;
            const uint8_t* from = bytes + entry.position;
            switch (entry.size) {
            case 1: *to = *from; break;
            case 2: std::memcpy(to, from, 2); break;
            case 4: std::memcpy(to, from, 4); break;
            default: std::memcpy(to, from, entry.size); break;
            }
        }
        result = local.matchedCount > 0 ? finishDataMessage() : -1;
        return true;
    }
    for (uint8_t i = 0; i < local.matchedCount; ++i) {
        const Matched& entry = local.matched[i];
        std::memcpy(structure_.data() + entry.offset, bytes + entry.position, entry.size);
        const int fixed = finishEntry(entry);
        if (fixed >= 0) {
            result = fixed;
            return true;
        }
    }
    if (local.matchedCount > 0)
        result = finishDataMessage();
    return true;
}

int FitDecoder::step(uint8_t byte)
{
    if (bytesLeft_ > 0) {
        if (checkCrc_)
            crc_ = fitCrcByte(crc_, byte);
        --bytesLeft_;
        if (bytesLeft_ == 1)
            return state_ == State::RecordHeader ? -1 : kFitError;
        if (bytesLeft_ == 0)
            return crc_ == 0 ? kFitEnd : kFitError;
    }
    LocalDefinition& local = locals_[local_];
    switch (state_) {
    case State::FileHeader:
        if (counter_ < 14)
            structure_[counter_] = byte;
        ++counter_;
        if (counter_ == 1) {
            headerSize_ = byte;
            bytesLeft_ = uint64_t(byte) + 2;
        }
        if (counter_ < headerSize_)
            return -1;
        if (headerSize_ < 12 || std::memcmp(structure_.data() + 8, ".FIT", 4) != 0)
            return kFitNotFit;
        bytesLeft_ = uint64_t(fitLittle32(structure_.data() + 4)) + 2;
        if ((structure_[1] >> 4) > kFitMaxProtocolMajor)
            return kFitUnsupported;
        state_ = State::RecordHeader;
        return -1;
    case State::RecordHeader: return recordHeader(byte);
    case State::Reserved:
        local.reserved = byte;
        state_ = State::Architecture;
        return -1;
    case State::Architecture:
        local.architecture = byte;
        state_ = State::GlobalNumber1;
        return -1;
    case State::GlobalNumber1:
        local.global = byte;
        state_ = State::GlobalNumber2;
        return -1;
    case State::GlobalNumber2:
        local.global = (local.architecture & 1) ? static_cast<uint16_t>(local.global << 8 | byte)
                                                : static_cast<uint16_t>(local.global | byte << 8);
        local.matchedCount = 0;
        local.plainCopy = true;
        current_ = findFitDefinition(local.global);
        local.builtIn = current_;
        local.timestampOffset = current_ ? fitTimestampOffset(*current_) : 255;
        state_ = State::FieldCount;
        return -1;
    case State::FieldCount:
        fieldCount_ = byte;
        fieldIndex_ = 0;
        state_ = byte == 0 ? afterFieldDefinitions() : State::FieldNumber;
        return -1;
    case State::FieldNumber: {
        // A definition that repeats field numbers could match more fields than there are
        // entries: matching stops at the limit.
        uint8_t offset = 0, size = 0;
        fieldMatched_ = current_ && local.matchedCount < kMaxMatchedFields && messageSizes_[local_] < 256 &&
            locateFitField(*current_, byte, offset, size);
        if (fieldMatched_) {
            Matched& entry = local.matched[local.matchedCount];
            entry.position = static_cast<uint8_t>(messageSizes_[local_]);
            entry.offset = offset;
            entry.size = size;
        }
        state_ = State::FieldSize;
        return -1;
    }
    case State::FieldSize:
        messageSizes_[local_] += byte;
        if (fieldMatched_) {
            Matched& entry = local.matched[local.matchedCount];
            entry.size = std::min(entry.size, byte);
            // The whole field must lie where one byte of position can point.
            if (messageSizes_[local_] > 256)
                fieldMatched_ = false;
        }
        state_ = State::BaseType;
        return -1;
    case State::BaseType:
        if (fieldMatched_) {
            Matched& entry = local.matched[local.matchedCount];
            entry.baseType = byte;
            const uint8_t index = byte & 0x1F;
            if (index >= kFitBaseTypeCount || index == 7 || ((byte & 0x80) && (local.architecture & 1)))
                local.plainCopy = false;
            if (entry.size > 0)
                ++local.matchedCount;
        }
        ++fieldIndex_;
        state_ = fieldIndex_ == fieldCount_ ? afterFieldDefinitions() : State::FieldNumber;
        return -1;
    case State::DeveloperFieldCount:
    case State::DeveloperFieldNumber:
    case State::DeveloperFieldSize:
    case State::DeveloperDataIndex: return developerFieldByte(byte);
    case State::FieldData: return fieldData(byte);
    }
    return kFitError;
}

FitDecoder::State FitDecoder::afterFieldDefinitions() const
{
    return withDeveloperFields_ ? State::DeveloperFieldCount : State::RecordHeader;
}

// Developer fields (a count, then number, size and developer data index of each) are known only
// by the file's own descriptions: their bytes are counted into the message and skipped.
int FitDecoder::developerFieldByte(uint8_t byte)
{
    switch (state_) {
    case State::DeveloperFieldCount:
        fieldCount_ = byte;
        fieldIndex_ = 0;
        state_ = byte == 0 ? State::RecordHeader : State::DeveloperFieldNumber;
        return -1;
    case State::DeveloperFieldNumber: state_ = State::DeveloperFieldSize; return -1;
    case State::DeveloperFieldSize:
        messageSizes_[local_] += byte;
        state_ = State::DeveloperDataIndex;
        return -1;
    default:
        ++fieldIndex_;
        state_ = fieldIndex_ == fieldCount_ ? State::RecordHeader : State::DeveloperFieldNumber;
        return -1;
    }
}

int FitDecoder::recordHeader(uint8_t byte)
{
    const bool compressed = (byte & 0x80) != 0;
    if (compressed) {
        local_ = (byte >> 5) & 0x03;
        const uint8_t offset = byte & 0x1F;
        lastTimestamp_ += static_cast<uint32_t>((offset - lastTimeOffset_) & 0x1F);
        lastTimeOffset_ = offset;
    } else {
        local_ = byte & 0x0F;
        if (byte & kFitDefinitionBit) {
            withDeveloperFields_ = (byte & kFitDeveloperDataBit) != 0;
            messageSizes_[local_] = 0;
            state_ = State::Reserved;
            return -1;
        }
    }
    counter_ = 0;
    entryIndex_ = 0;
    entryCopied_ = 0;
    current_ = locals_[local_].builtIn;
    if (current_ && !skipsFilling()) {
        initFitMessage(*current_);
        const uint8_t at = locals_[local_].timestampOffset;
        if (compressed && at != 255)
            std::memcpy(structure_.data() + at, &lastTimestamp_, 4);
    }
    state_ = messageSizes_[local_] == 0 ? State::RecordHeader : State::FieldData;
    return -1;
}

int FitDecoder::fieldData(uint8_t byte)
{
    const uint32_t at = counter_++;
    if (counter_ >= messageSizes_[local_])
        state_ = State::RecordHeader;
    const LocalDefinition& local = locals_[local_];
    if (!current_ || entryIndex_ >= local.matchedCount)
        return -1;
    const Matched& entry = local.matched[entryIndex_];
    if (at != uint32_t(entry.position) + entryCopied_)
        return -1;
    structure_[entry.offset + entryCopied_] = byte;
    if (++entryCopied_ < entry.size)
        return -1;
    entryCopied_ = 0;
    ++entryIndex_;
    const int fixed = finishEntry(entry);
    if (fixed >= 0)
        return fixed;
    return entryIndex_ == local.matchedCount ? finishDataMessage() : -1;
}

// Puts a copied field into the structure's order: multi-byte elements of a big-endian message are
// reversed, and a string is cut before a character that would run past its end.
int FitDecoder::finishEntry(const Matched& entry)
{
    const uint8_t index = entry.baseType & 0x1F;
    if (index >= kFitBaseTypeCount)
        return kFitError;
    uint8_t* field = structure_.data() + entry.offset;
    const uint8_t element = kFitBaseTypes[index].size;
    if ((entry.baseType & 0x80) && (locals_[local_].architecture & 1) && element > 1)
        for (uint8_t start = 0; start + element <= entry.size; start += element)
            std::reverse(field + start, field + start + element);
    if (index == 7) {
        for (uint8_t i = 0; i < entry.size;) {
            uint8_t ones = 0;
            while (ones < 8 && (field[i] & (0x80 >> ones)))
                ++ones;
            const uint8_t length = ones >= 2 ? ones : 1;
            if (i + length > entry.size) {
                std::memset(field + i, 0, entry.size - i);
                break;
            }
            i = static_cast<uint8_t>(i + length);
        }
    }
    return -1;
}

int FitDecoder::finishDataMessage()
{
    const uint8_t at = locals_[local_].timestampOffset;
    if (at != 255) {
        uint32_t timestamp = 0;
        std::memcpy(&timestamp, structure_.data() + at, 4);
        if (timestamp != kFitNoTimestamp) {
            lastTimestamp_ = timestamp;
            lastTimeOffset_ = timestamp & 0x1F;
        }
    }
    return kFitMessage;
}

} // namespace terrakit
