// The WebAssembly object module for wasm-ld, laid out as C compilers write
// theirs: the linear memory imported, one active data segment at offset 0,
// and a "linking" section that names the segment and defines the data's
// symbols in it. Numbers whose value depends on the data's size are written
// as LEB128 padded to five bytes (a form every reader takes), so the head
// has one length for every data size and so has the tail.
#include <vector>

#include "object_writers.h"

namespace quillbyte {

namespace {

constexpr uint8_t kSectionCustom = 0;
constexpr uint8_t kSectionImport = 2;
constexpr uint8_t kSectionData = 11;
constexpr uint8_t WASM_EXTERNAL_MEMORY = 2;
constexpr uint8_t WASM_LIMITS_FLAG_NONE = 0;
constexpr uint8_t WASM_OPCODE_I32_CONST = 0x41;
constexpr uint8_t WASM_OPCODE_END = 0x0B;
constexpr uint8_t WASM_DATA_SEGMENT_ACTIVE = 0;
constexpr uint32_t kLinkingVersion = 2;
constexpr uint8_t WASM_SEGMENT_INFO = 5;
constexpr uint8_t WASM_SYMBOL_TABLE = 8;
constexpr uint8_t WASM_SYMBOL_TYPE_DATA = 1;
constexpr uint32_t WASM_SYMBOL_VISIBILITY_HIDDEN = 0x4;
constexpr uint32_t kPageSize = 65536;

constexpr uint32_t kPaddedSize = 5;

void PutLeb(std::string& out, uint32_t value) {
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
}

// Five bytes whatever the value.
void PutPaddedLeb(std::string& out, uint32_t value) {
  for (uint32_t i = 0; i < kPaddedSize; ++i) {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (i + 1 < kPaddedSize) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  }
}

void PutName(std::string& out, const std::string& name) {
  PutLeb(out, static_cast<uint32_t>(name.size()));
  out += name;
}

// A section or subsection: its id, its payload's length, the payload.
void PutSection(std::string& out, uint8_t id, const std::string& payload) {
  out.push_back(static_cast<char>(id));
  PutLeb(out, static_cast<uint32_t>(payload.size()));
  out += payload;
}

struct WasmSymbol {
  std::string Name;
  uint32_t Flags;
  bool AtEnd;  // offset: the byte count (the end symbol), else 0
  bool Sized;  // size: the byte count (the label), else 0
};

class WasmWriter : public ObjectWriter {
 public:
  explicit WasmWriter(const ObjectOptions& options) {
    terminator_ = options.ZeroTerminate ? 1 : 0;
    alignLog2_ = Log2(options.Alignment);
    const std::string symbol = SymbolNameFor(*options.Target, options.LabelName);
    const uint32_t visibility = options.Hidden ? WASM_SYMBOL_VISIBILITY_HIDDEN : 0;
    // Each datum in its own segment, named as compilers name it.
    segmentName_ = !options.SectionName.empty() ? options.SectionName
                   : options.ReadOnly           ? ".rodata." + symbol
                                                : ".data." + symbol;
    symbols_.push_back({symbol, visibility, false, true});
    if (options.EndSymbol) symbols_.push_back({symbol + "_end", visibility, true, false});
    headSize_ = static_cast<uint32_t>(Head(0).size());
    tailSize_ = static_cast<uint32_t>(Tail(0).size());
  }

  std::string Head(uint32_t dataSize) const override {
    const uint32_t segmentSize = dataSize + terminator_;
    std::string head("\0asm\1\0\0\0", 8);
    // The memory the data is placed in, as large as the data needs.
    std::string imports;
    PutLeb(imports, 1);
    PutName(imports, "env");
    PutName(imports, "__linear_memory");
    imports.push_back(static_cast<char>(WASM_EXTERNAL_MEMORY));
    imports.push_back(static_cast<char>(WASM_LIMITS_FLAG_NONE));
    PutPaddedLeb(imports,
                 static_cast<uint32_t>((uint64_t{segmentSize} + kPageSize - 1) / kPageSize));
    PutSection(head, kSectionImport, imports);
    // The data section up to the data: one active segment at offset 0.
    std::string segment;
    PutLeb(segment, 1);
    segment.push_back(static_cast<char>(WASM_DATA_SEGMENT_ACTIVE));
    segment.push_back(static_cast<char>(WASM_OPCODE_I32_CONST));
    PutLeb(segment, 0);
    segment.push_back(static_cast<char>(WASM_OPCODE_END));
    PutPaddedLeb(segment, segmentSize);
    head.push_back(static_cast<char>(kSectionData));
    PutPaddedLeb(head, static_cast<uint32_t>(segment.size()) + segmentSize);
    head += segment;
    return head;
  }

  std::string Tail(uint32_t dataSize) const override {
    std::string tail(terminator_, '\0');
    std::string linking;
    PutName(linking, "linking");
    PutLeb(linking, kLinkingVersion);
    std::string table;
    PutLeb(table, static_cast<uint32_t>(symbols_.size()));
    for (const WasmSymbol& symbol : symbols_) {
      table.push_back(static_cast<char>(WASM_SYMBOL_TYPE_DATA));
      PutLeb(table, symbol.Flags);
      PutName(table, symbol.Name);
      PutLeb(table, 0);  // the segment
      PutPaddedLeb(table, symbol.AtEnd ? dataSize : 0);
      PutPaddedLeb(table, symbol.Sized ? dataSize : 0);
    }
    PutSection(linking, WASM_SYMBOL_TABLE, table);
    std::string info;
    PutLeb(info, 1);
    PutName(info, segmentName_);
    PutLeb(info, alignLog2_);
    PutLeb(info, 0);  // flags
    PutSection(linking, WASM_SEGMENT_INFO, info);
    PutSection(tail, kSectionCustom, linking);
    return tail;
  }

  // The data section's size must stay a 32-bit number; the limit keeps the
  // whole module within 4 GiB, as for the other formats.
  uint32_t MaxDataSize() const override { return 0xFFFFFFFFu - headSize_ - tailSize_; }

 private:
  uint32_t terminator_;
  uint32_t alignLog2_;
  std::string segmentName_;
  std::vector<WasmSymbol> symbols_;
  uint32_t headSize_ = 0, tailSize_ = 0;
};

}  // namespace

std::unique_ptr<ObjectWriter> MakeWasmWriter(const ObjectOptions& options) {
  return std::unique_ptr<ObjectWriter>(new WasmWriter(options));
}

}  // namespace quillbyte
