// upgradelogctl.exe: ZipWriter: local headers, deflate, the central directory.
#include "ctl/formats/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace upgradelogctl {
namespace {

// Record layout from PKWARE's APPNOTE.TXT, section 4.3; all fields little-endian.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
// The CRC-32 and both sizes, patched into the local header once the data is
// written, so that no data descriptor (flag bit 3) is needed.
constexpr std::size_t kLocalCrcOffset = 14;
constexpr std::size_t kCentralCrcOffset = 16;
constexpr std::size_t kCrcAndSizesLength = 12;

constexpr std::uint16_t kVersionMadeBy = 20;  // 2.0 on host 0, MS-DOS: FAT attributes
constexpr std::uint16_t kVersionNeeded = 20;  // 2.0: deflate
constexpr std::uint16_t kFlagUtf8Name = 1u << 11;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint32_t kExternalAttributes = FILE_ATTRIBUTE_ARCHIVE;

// Info-ZIP's extended timestamp: the modification time in UTC, which readers
// prefer to the DOS fields (local time in two-second steps). The same in the
// local and the central header, since it holds only the modification time.
constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::uint16_t kExtendedTimestampDataSize = 5;  // flags, modification time
constexpr std::uint8_t kExtendedTimestampModified = 1;
constexpr std::size_t kExtendedTimestampSize = 4 + kExtendedTimestampDataSize;

// Without ZIP64 every size and offset is a 32-bit field.
constexpr std::uint64_t kMaxSize = ZipWriter::kMostBytes;
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::size_t kMaxNameLength = 0xFFFF;

// 1980-01-01 00:00, for times a DOS date cannot hold.
constexpr WORD kEarliestDosDate = (1 << 5) | 1;
constexpr WORD kEarliestDosTime = 0;

constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;
constexpr ULONGLONG kFileTimeTicksPerSecond = 10000000ULL;
// Readers take the extended timestamp as signed.
constexpr ULONGLONG kMaxUnixTime = 0x7FFFFFFF;

constexpr DWORD kChunkSize = 64 * 1024;
constexpr std::size_t kMaxWrite = 1024 * 1024;
constexpr int kDeflateLevel = 6;
constexpr int kRawDeflate = -15;  // windowBits: no zlib header or trailer
constexpr int kDeflateMemLevel = 8;

// Little-endian fields in order, into a buffer known to be large enough.
class FieldWriter {
public:
    explicit FieldWriter(char* at) : at_(at) {}

    FieldWriter& U8(std::uint8_t value) {
        *at_++ = static_cast<char>(value);
        return *this;
    }
    FieldWriter& U16(std::uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
    FieldWriter& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    FieldWriter& Bytes(const std::string& bytes) {
        if (!bytes.empty()) std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
        return *this;
    }

private:
    char* at_;
};

// What the local and the central header of an entry both record.
struct EntryFields {
    std::uint16_t flags = 0;
    WORD dosTime = kEarliestDosTime;
    WORD dosDate = kEarliestDosDate;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::string extra;
};

// "Version needed" up to "extra field length", as both headers have them.
FieldWriter& SharedFields(FieldWriter& out, const EntryFields& entry, const std::string& name) {
    return out.U16(kVersionNeeded)
        .U16(entry.flags)
        .U16(kMethodDeflate)
        .U16(entry.dosTime)
        .U16(entry.dosDate)
        .U32(entry.crc)
        .U32(entry.compressedSize)
        .U32(entry.size)
        .U16(static_cast<std::uint16_t>(name.size()))
        .U16(static_cast<std::uint16_t>(entry.extra.size()));
}

bool HasNonAsciiByte(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The DOS fields hold local time, as Explorer and older readers show it.
void ToDosTime(const FILETIME& utc, WORD& date, WORD& time) {
    FILETIME local;
    if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToDosDateTime(&local, &date, &time)) return;
    date = kEarliestDosDate;
    time = kEarliestDosTime;
}

// False for a time the extended timestamp cannot hold (before 1970, after 2038).
bool ToUnixTime(const FILETIME& utc, std::uint32_t& seconds) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = utc.dwLowDateTime;
    ticks.HighPart = utc.dwHighDateTime;
    if (ticks.QuadPart < kUnixEpochAsFileTime) return false;
    const ULONGLONG unixTime = (ticks.QuadPart - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond;
    if (unixTime > kMaxUnixTime) return false;
    seconds = static_cast<std::uint32_t>(unixTime);
    return true;
}

// Both headers of a new entry, with the CRC and sizes still 0.
HRESULT BuildHeaders(const std::string& name, const FILETIME& lastWrite, std::uint32_t offset, std::string& local,
                     std::string& central) {
    EntryFields entry;
    if (HasNonAsciiByte(name)) entry.flags |= kFlagUtf8Name;
    ToDosTime(lastWrite, entry.dosDate, entry.dosTime);
    try {
        std::uint32_t unixTime = 0;
        if (ToUnixTime(lastWrite, unixTime)) {
            entry.extra.assign(kExtendedTimestampSize, '\0');
            FieldWriter(&entry.extra[0])
                .U16(kExtendedTimestampId)
                .U16(kExtendedTimestampDataSize)
                .U8(kExtendedTimestampModified)
                .U32(unixTime);
        }

        local.assign(kLocalHeaderSize + name.size() + entry.extra.size(), '\0');
        FieldWriter localFields(&local[0]);
        SharedFields(localFields.U32(kLocalHeaderSignature), entry, name).Bytes(name).Bytes(entry.extra);

        central.assign(kCentralHeaderSize + name.size() + entry.extra.size(), '\0');
        FieldWriter centralFields(&central[0]);
        SharedFields(centralFields.U32(kCentralHeaderSignature).U16(kVersionMadeBy), entry, name)
            .U16(0)  // comment length
            .U16(0)  // disk number
            .U16(0)  // internal attributes
            .U32(kExternalAttributes)
            .U32(offset)
            .Bytes(name)
            .Bytes(entry.extra);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT SeekTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return upgradelog::HresultFromLastErrorOrFail();
    return S_OK;
}

HRESULT WriteAll(HANDLE file, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD wanted = static_cast<DWORD>(std::min(size, kMaxWrite));
        DWORD written = 0;
        if (!WriteFile(file, next, wanted, &written, nullptr)) return upgradelog::HresultFromLastErrorOrFail();
        // A write that takes nothing without failing would loop forever.
        if (written == 0) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        next += written;
        size -= written;
    }
    return S_OK;
}

HRESULT CutAt(HANDLE file, std::uint64_t offset) {
    const HRESULT hr = SeekTo(file, offset);
    if (FAILED(hr)) return hr;
    if (!SetEndOfFile(file)) return upgradelog::HresultFromLastErrorOrFail();
    return S_OK;
}

// Cuts the file back to where an entry began unless the entry was kept, so
// that every way out of Add, a source that throws included, leaves the
// archive as it was. Should the cut fail, the next entry or the central
// directory still starts at `start`, and Finish cuts what lies behind it.
class EntryRollback {
public:
    EntryRollback(HANDLE file, std::uint64_t start) : file_(file), start_(start) {}
    ~EntryRollback() {
        if (!kept_) CutAt(file_, start_);
    }
    EntryRollback(const EntryRollback&) = delete;
    EntryRollback& operator=(const EntryRollback&) = delete;

    void Keep() { kept_ = true; }

private:
    HANDLE file_;
    std::uint64_t start_;
    bool kept_ = false;
};

struct DeflatedData {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
};

// Deflates at most `limit` bytes of `source` to the file's current position,
// through `input` and `output`, kChunkSize bytes each.
// `room` is what the compressed data may take; the caller has checked that
// deflateBound(limit) fits in it, so going past it would be a zlib fault,
// but no field may ever overflow.
HRESULT WriteDeflated(HANDLE file, z_stream* stream, Bytef* input, Bytef* output, std::uint64_t limit,
                      std::uint64_t room, const ZipSource& source, DeflatedData& data) {
    uLong crc = crc32(0, Z_NULL, 0);
    std::uint64_t remaining = limit;
    int flush = Z_NO_FLUSH;
    int result = Z_OK;
    while (flush != Z_FINISH) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(remaining, kChunkSize));
        DWORD read = 0;
        if (wanted > 0) {
            // A source that fails without a reason then reads as E_FAIL.
            SetLastError(ERROR_SUCCESS);
            if (!source(input, wanted, read)) return upgradelog::HresultFromLastErrorOrFail();
            if (read > wanted) return E_FAIL;  // a broken source; the CRC would be wrong
        }
        crc = crc32(crc, input, read);
        data.size += read;
        remaining -= read;
        // Not reading past `limit` keeps a log that grows meanwhile at the
        // size the caller checked.
        if (read == 0 || remaining == 0) flush = Z_FINISH;

        stream->next_in = input;
        stream->avail_in = read;
        // Room left in the output buffer means deflate took all the input.
        do {
            stream->next_out = output;
            stream->avail_out = kChunkSize;
            result = deflate(stream, flush);
            if (result == Z_STREAM_ERROR) return E_FAIL;
            const DWORD produced = kChunkSize - stream->avail_out;
            data.compressedSize += produced;
            if (data.compressedSize > room) return kZipEntryTooLarge;
            const HRESULT hr = WriteAll(file, output, produced);
            if (FAILED(hr)) return hr;
        } while (stream->avail_out == 0);
    }
    if (result != Z_STREAM_END) return E_FAIL;
    data.crc = static_cast<std::uint32_t>(crc);
    return S_OK;
}

}  // namespace

// A raw deflate stream and its input and output buffers, made once and
// reset for each entry: making them anew for every entry costs more than
// compressing a small log.
class ZipWriter::Workspace {
public:
    Workspace() = default;
    ~Workspace() {
        if (ready_) deflateEnd(&stream_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The stream, ready for a new entry.
    HRESULT Ready() {
        if (ready_) return deflateReset(&stream_) == Z_OK ? S_OK : E_FAIL;
        if (!buffers_) buffers_.reset(new (std::nothrow) Bytef[2 * kChunkSize]);
        if (!buffers_) return E_OUTOFMEMORY;
        const int result =
            deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, kRawDeflate, kDeflateMemLevel, Z_DEFAULT_STRATEGY);
        if (result == Z_MEM_ERROR) return E_OUTOFMEMORY;
        if (result != Z_OK) return E_FAIL;
        ready_ = true;
        return S_OK;
    }

    z_stream* stream() { return &stream_; }
    Bytef* input() { return buffers_.get(); }
    Bytef* output() { return buffers_.get() + kChunkSize; }

private:
    z_stream stream_{};
    bool ready_ = false;
    std::unique_ptr<Bytef[]> buffers_;
};

ZipWriter::ZipWriter(HANDLE file, std::uint64_t mostBytes) : file_(file), mostBytes_(std::min(mostBytes, kMaxSize)) {}

ZipWriter::~ZipWriter() = default;

HRESULT ZipWriter::Add(const std::string& name, const FILETIME& lastWrite, std::uint64_t size,
                       const ZipSource& source) {
    if (finished_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    if (name.empty() || name.size() > kMaxNameLength || !source) return E_INVALIDARG;

    if (!workspace_) workspace_.reset(new (std::nothrow) Workspace);
    if (!workspace_) return E_OUTOFMEMORY;
    HRESULT hr = workspace_->Ready();
    if (FAILED(hr)) return hr;
    z_stream* const stream = workspace_->stream();

    // end_ fits in 32 bits: every accepted entry was checked to end below 4 GiB.
    std::string local, central;
    hr = BuildHeaders(name, lastWrite, static_cast<std::uint32_t>(end_), local, central);
    if (FAILED(hr)) return hr;

    // Decided before anything is read or written, for the largest output
    // `size` bytes can give, so that the finished archive (this entry, the
    // whole central directory and the end record) stays within 32-bit offsets.
    // deflateBound takes and returns a 32-bit uLong on Windows, and a bound
    // that wrapped around is smaller than `size`.
    if (size > kMaxSize) return kZipEntryTooLarge;
    const std::uint64_t bound = deflateBound(stream, static_cast<uLong>(size));
    if (bound < size) return kZipEntryTooLarge;
    std::uint64_t room = 0;
    hr = Room(local.size() + central.size(), bound, room);
    if (FAILED(hr)) return hr;

    // Taken now, so that keeping the finished entry cannot fail.
    try {
        directory_.reserve(directory_.size() + central.size());
        if (entries_.size() == entries_.capacity()) entries_.reserve(2 * entries_.size() + 16);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    hr = SeekTo(file_, end_);
    if (FAILED(hr)) return hr;
    EntryRollback rollback(file_, end_);
    hr = WriteAll(file_, local.data(), local.size());
    if (FAILED(hr)) return hr;
    DeflatedData data;
    hr = WriteDeflated(file_, stream, workspace_->input(), workspace_->output(), size, room, source, data);
    if (FAILED(hr)) return hr;

    FieldWriter(&local[kLocalCrcOffset])
        .U32(data.crc)
        .U32(static_cast<std::uint32_t>(data.compressedSize))
        .U32(static_cast<std::uint32_t>(data.size));
    std::memcpy(&central[kCentralCrcOffset], &local[kLocalCrcOffset], kCrcAndSizesLength);  // same order in both

    hr = SeekTo(file_, end_ + kLocalCrcOffset);
    if (FAILED(hr)) return hr;
    hr = WriteAll(file_, &local[kLocalCrcOffset], kCrcAndSizesLength);
    if (FAILED(hr)) return hr;
    const std::uint64_t entryEnd = end_ + local.size() + data.compressedSize;
    hr = SeekTo(file_, entryEnd);
    if (FAILED(hr)) return hr;

    rollback.Keep();
    entries_.push_back({end_, directory_.size()});  // within the capacity reserved above
    directory_ += central;
    end_ = entryEnd;
    return S_OK;
}

HRESULT ZipWriter::Room(std::uint64_t headers, std::uint64_t bound, std::uint64_t& room) const {
    if (headers + bound + kEndRecordSize > mostBytes_) return kZipEntryTooLarge;
    const std::uint64_t finishedWithoutData = end_ + directory_.size() + headers + kEndRecordSize;
    if (entries_.size() >= kMaxEntries || finishedWithoutData > mostBytes_ || bound > mostBytes_ - finishedWithoutData)
        return kZipArchiveFull;
    room = mostBytes_ - finishedWithoutData;
    return S_OK;
}

bool ZipWriter::Fits(const std::string& name, std::uint64_t size) const {
    if (finished_ || size > kMaxSize) return false;
    // The largest headers an entry of this name gets, and deflate's bound for
    // any stream, which is never less than the bound of Add's own stream.
    const std::uint64_t headers = kLocalHeaderSize + kCentralHeaderSize + 2 * (name.size() + kExtendedTimestampSize);
    const std::uint64_t bound = deflateBound(Z_NULL, static_cast<uLong>(size));
    std::uint64_t room = 0;
    return bound >= size && SUCCEEDED(Room(headers, bound, room));
}

bool ZipWriter::RemoveLast() {
    if (finished_ || entries_.empty()) return false;
    end_ = entries_.back().offset;
    directory_.resize(entries_.back().directorySize);
    entries_.pop_back();
    return true;
}

HRESULT ZipWriter::AddBytes(const std::string& name, const FILETIME& lastWrite, const std::string& bytes) {
    std::size_t next = 0;
    return Add(name, lastWrite, bytes.size(), [&bytes, &next](void* buffer, DWORD capacity, DWORD& read) {
        read = static_cast<DWORD>(std::min<std::size_t>(capacity, bytes.size() - next));
        if (read > 0) std::memcpy(buffer, bytes.data() + next, read);
        next += read;
        return true;
    });
}

HRESULT ZipWriter::Finish(std::uint64_t* size) {
    HRESULT hr = SeekTo(file_, end_);
    if (FAILED(hr)) return hr;
    hr = WriteAll(file_, directory_.data(), directory_.size());
    if (FAILED(hr)) return hr;

    char record[kEndRecordSize];
    FieldWriter(record)
        .U32(kEndRecordSignature)
        .U16(0)  // this disk
        .U16(0)  // disk where the central directory starts
        .U16(static_cast<std::uint16_t>(entries_.size()))  // entries on this disk
        .U16(static_cast<std::uint16_t>(entries_.size()))  // entries in all
        .U32(static_cast<std::uint32_t>(directory_.size()))
        .U32(static_cast<std::uint32_t>(end_))
        .U16(0);  // comment length
    hr = WriteAll(file_, record, sizeof(record));
    if (FAILED(hr)) return hr;
    // Readers look for the end record at the very end of the file; whatever
    // is still behind it is from an entry whose cut-off failed.
    if (!SetEndOfFile(file_)) return upgradelog::HresultFromLastErrorOrFail();

    finished_ = true;
    if (size != nullptr) *size = end_ + directory_.size() + kEndRecordSize;
    return S_OK;
}

}  // namespace upgradelogctl
