#pragma once

// The archive's records as the forwarder sees them: a record is one line, or
// several when its code was quoted because it holds a line break. Read the
// way the import reads an archive, so that a count or a cut made here agrees
// with the codes it would read.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The longest code a pen's block can hold (its length byte counts the
// symbology too): a quoted field that grows past it was no quoted field, so a
// quote that never closes holds back a few lines at most.
inline constexpr std::size_t kMaxCodeLength = 254;

enum class Quote { Closed, Open, Broken };

// Reads on in a quoted code field, from after its opening quote or from the
// start of a line it spans to: a doubled quote is one, a quote at the line's
// end closes it, a quote before anything else breaks it. `length` counts the
// code's bytes so far; what is read is added to `code` when one is given.
Quote QuoteStep(std::string_view part, std::size_t& length, std::string* code = nullptr);

// The same, adding to `code`.
inline Quote QuoteStep(std::string_view part, std::string& code) {
    std::size_t length = code.size();
    return QuoteStep(part, length, &code);
}

// The whole records at the start of data, which starts where a record does.
struct RecordCut {
    std::size_t bytes = 0;     // up to the end of the last whole record
    std::int64_t records = 0;  // how many records that is
};

// An archive record's parts, as they stand in the data.
struct ArchiveRecordView {
    std::string_view stamp;   // "YYYY-MM-DD HH:MM:SS"
    std::uint32_t symbology;  // at most 999
    std::string_view code;    // the code field as written: quoted, line ends and all
};

// atEnd: data reaches the end of the file. A quoted code still open there is
// read as it stands (an older archive's code that merely starts with a quote,
// or the rest of a write cut off), as the import does; before the file's end
// it waits for the next piece, so that a cut never falls inside it. A line
// without its line end waits either way.
// Each whole record that is an archive line is handed to `each`, in order.
RecordCut WholeRecords(std::string_view data, bool atEnd,
                       const std::function<void(const ArchiveRecordView&)>& each = nullptr);
