// Writers of the UI description's binary files.
#include <cstring>
#include <unordered_map>

#include "pelo_testing/ui_files.h"
#include "platform/bytes.h"

namespace pelotest {
namespace {

// The outer % 4 turns a full 4 into 0: length 5 gets 3 zero bytes, length 8 gets none. It looks at
// the field's length, not the file position, so the field must start on a 4-byte boundary for the
// next one to do so.
void Pad(plat::ByteWriter& w, size_t length) { w.Fill(0, (4 - length % 4) % 4); }

// There is no terminator; the reader relies on the 16-bit length, so a name must be shorter than
// 65536 bytes. A 5-byte name takes 2 + 2 + 5 + 3 = 12 bytes.
void NameRecord(plat::ByteWriter& w, const std::string& name, uint16_t value) {
  w.U16(static_cast<uint16_t>(name.size()));
  w.U16(value);
  w.Bytes(name.data(), name.size());
  Pad(w, name.size());
}

// Bits are gathered MSB first into a byte that is reserved in the output when its first bit is
// written, so the decoder meets each bit byte just before the data that follows it.
class Nrv2bWriter {
 public:
  explicit Nrv2bWriter(Bytes& out) : out_(out) {}
  void Bit(unsigned int b) {
    if (bits_ == 0) {
      // An index rather than a pointer, because later push_back calls may move the buffer while
      // this byte is still being filled.
      at_ = out_.size();
      out_.push_back(0);
      bits_ = 8;
    }
    bits_--;
    // bits_ has already been lowered, so the first bit of a byte lands in 0x80 and the eighth in
    // 0x01.
    if (b) out_[at_] |= static_cast<uint8_t>(1u << bits_);
  }
  // Goes after the reserved bit byte and leaves its unused bits open, so bits written later can
  // precede this byte in the file.
  void Byte(uint8_t b) { out_.push_back(b); }
  // v >= 2: the bits below the leading 1, each followed by 1 after the last and 0 otherwise.
  void Gamma(uint32_t v) {
    // Finds the leading 1, which is implied and not written. For v = 5 (binary 101) top is 2 and
    // the output is 0,0 then 1,1. Zero has no leading 1 and must not be passed.
    int top = 31;
    while (!(v >> top)) top--;
    for (int i = top - 1; i >= 0; i--) {
      Bit((v >> i) & 1u);
      Bit(i == 0 ? 1u : 0u);
    }
  }

 private:
  Bytes& out_;
  size_t at_ = 0;
  unsigned int bits_ = 0;
};

}  // namespace

Bytes BuildOsdFile(const OsdFile& f) {
  Bytes out;
  plat::ByteWriter w(out);
  w.U16(f.major);
  w.U8(f.minor);
  w.U8(f.patch);
  w.U16(f.layoutWidth);
  w.U16(f.layoutHeight);
  w.U16(f.canvasWidth);
  w.U16(f.canvasHeight);
  w.U32(f.colourMode);
  w.U32(static_cast<uint32_t>(f.commands.size()));
  for (const auto& c : f.commands) {
    w.U32(c.id);
    w.U32(static_cast<uint32_t>(c.chunk.size()));
    w.Bytes(c.chunk.data(), c.chunk.size());
    Pad(w, c.chunk.size());
  }
  w.U32(static_cast<uint32_t>(f.slots.size()));
  // Slots share the record shape of bindings, with 0 where a binding holds its slot index.
  for (const auto& s : f.slots) NameRecord(w, s, 0);
  w.U32(static_cast<uint32_t>(f.bindings.size()));
  for (const auto& b : f.bindings) NameRecord(w, b.name, b.slot);
  w.U32(static_cast<uint32_t>(f.globalChunk.size()));
  // Last field of the file, so no padding follows it.
  w.Bytes(f.globalChunk.data(), f.globalChunk.size());
  return out;
}

namespace {

// Answers -1 for an empty tree, so that adding 1 gives a control count of 0. With ids 3 and,
// nested below it, 7, the answer is 7 and the count 8.
int32_t HighestControlId(const std::vector<FormFile::Control>& controls) {
  int32_t highest = -1;
  for (const FormFile::Control& c : controls) {
    if (c.controlId > highest) highest = c.controlId;
    const int32_t below = HighestControlId(c.children);
    if (below > highest) highest = below;
  }
  return highest;
}

// Overwrites four bytes that are already in the buffer, most significant first; it does not grow
// the file.
void PatchU32(Bytes& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Writes a chain of siblings; answers the offset of the first record.
uint32_t FormChain(Bytes& out, const std::vector<FormFile::Control>& controls, std::vector<uint32_t>* offsets) {
  plat::ByteWriter w(out);
  // 0 can stand for "none" here because the file header comes first, so no record starts at offset
  // 0.
  uint32_t first = 0;
  size_t previous = 0;
  for (const FormFile::Control& c : controls) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    if (offsets) offsets->push_back(at);
    if (!first) first = at;
    // The next-sibling word is at record + 4. It can be filled in only now, since the previous
    // record's whole subtree lies between the two.
    if (previous) PatchU32(out, previous + 4, at);
    w.U16(c.classId);
    w.U16(c.controlId);
    // Placeholders for the next sibling and the first child; they stay 0 in a last sibling and in
    // a childless control.
    w.U32(0);
    w.U32(0);
    w.U16(static_cast<uint16_t>(c.x));
    w.U16(static_cast<uint16_t>(c.y));
    w.U16(static_cast<uint16_t>(c.width));
    w.U16(static_cast<uint16_t>(c.height));
    // No count is written, so a reader has to know from the class id how many words belong to the
    // control.
    for (int32_t v : c.parameters) w.U32(static_cast<uint32_t>(v));
    if (!c.children.empty()) {
      // The recursion appends to the same buffer, so recordOffsets lists a parent before its
      // children and those before the parent's next sibling.
      const uint32_t child = FormChain(out, c.children, offsets);
      PatchU32(out, at + 8, child);
    }
    previous = at;
  }
  return first;
}

}  // namespace

Bytes BuildFormFile(const FormFile& f, std::vector<uint32_t>* recordOffsets) {
  Bytes out;
  plat::ByteWriter w(out);
  w.U16(f.major);
  w.U8(f.minor);
  w.U8(f.patch);
  w.U32(f.timeout);
  w.U32(f.timeoutAction);
  // A count of 0 or more is written as given, even if it disagrees with the ids, which lets a test
  // build an inconsistent file.
  const int32_t count = f.controlCount >= 0 ? f.controlCount : HighestControlId(f.controls) + 1;
  w.U16(static_cast<uint16_t>(count));
  w.U16(static_cast<uint16_t>(f.commands.size()));
  for (const FormFile::Command& c : f.commands) {
    w.U32(c.event);
    w.U32(c.command);
    w.U16(static_cast<uint16_t>(c.controlId));
    w.U16(static_cast<uint16_t>(c.script.size()));
    w.Bytes(c.script.data(), c.script.size());
    Pad(w, c.script.size());
  }
  w.U32(static_cast<uint32_t>(f.links.size()));
  for (uint32_t link : f.links) w.U32(link);
  // The first record directly follows the links, so its offset need not be stored and the result
  // is dropped.
  FormChain(out, f.controls, recordOffsets);
  return out;
}

Bytes BuildImageFile(const ImageFile& f) {
  Bytes out;
  plat::ByteWriter w(out);
  w.U16(f.width);
  w.U16(f.height);
  w.U16(f.bitsPerPixel);
  w.U16(f.frameCount);
  w.U16(f.frameDelay);
  Bytes packed = Nrv2bCompress(f.frames);
  w.Bytes(packed.data(), packed.size());
  return out;
}

// Each round emits either a literal (bit 1 and the byte) or a match (bit 0, offset, length)
// against earlier data. Empty input yields just the end marker.
Bytes Nrv2bCompress(const uint8_t* data, size_t size) {
  Bytes out;
  Nrv2bWriter w(out);
  // Greedy matching over chains of earlier positions with the same 3-byte prefix.
  constexpr size_t kChain = 64;
  std::unordered_map<uint32_t, std::vector<size_t>> seen;
  // Reads three bytes, so every caller first checks that i + 3 <= size.
  auto key = [&](size_t i) { return (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2]; };
  // Has to equal the decoder's initial offset, since a first match at distance 1 is coded as a
  // repeat.
  uint32_t lastOffset = 1;
  size_t i = 0;
  while (i < size) {
    size_t bestLen = 0, bestOff = 0;
    if (i + 3 <= size) {
      auto it = seen.find(key(i));
      if (it != seen.end()) {
        const auto& chain = it->second;
        size_t tried = 0;
        // Newest position first, and only a longer match replaces the best, so the nearest of
        // equal matches wins. kChain bounds the work on repetitive data.
        for (auto p = chain.rbegin(); p != chain.rend() && tried < kChain; ++p, ++tried) {
          // The match may run past i into the bytes it produces: "aaaaaa" becomes one literal and
          // a match of length 5 at offset 1.
          size_t len = 0;
          while (i + len < size && data[*p + len] == data[i + len]) len++;
          const size_t off = i - *p;
          const size_t minimum = off > 0xD00 ? 3 : 2;
          if (len >= minimum && len > bestLen) {
            bestLen = len;
            bestOff = off;
          }
        }
      }
    }
    if (bestLen == 0) {
      w.Bit(1);
      w.Byte(data[i]);
      if (i + 3 <= size) seen[key(i)].push_back(i);
      i++;
      continue;
    }
    w.Bit(0);
    if (bestOff == lastOffset) {
      // 2 is reserved for "same offset as before"; new offsets start at 3 because of the + 3
      // below.
      w.Gamma(2);
    } else {
      // Offset 0x123 gives v = 0x122: gamma 4 for the high part, then the byte 0x22.
      const uint32_t v = static_cast<uint32_t>(bestOff - 1);
      w.Gamma((v >> 8) + 3);
      w.Byte(static_cast<uint8_t>(v & 0xFF));
      lastOffset = static_cast<uint32_t>(bestOff);
    }
    // The decoder copies n + 1 bytes, one more for offsets above 0xD00.
    const uint32_t n = static_cast<uint32_t>(bestLen - 1 - (bestOff > 0xD00 ? 1 : 0));
    // 1 to 3 fit in two bits. 0 cannot be sent this way, because 00 announces the long form; hence
    // the minimum lengths above.
    if (n <= 3) {
      w.Bit((n >> 1) & 1u);
      w.Bit(n & 1u);
    } else {
      w.Bit(0);
      w.Bit(0);
      // A near match of 6 bytes has n = 5 and is sent as 00 and gamma 3.
      w.Gamma(n - 2);
    }
    // Positions inside the match are recorded too, so later matches can start there.
    for (size_t k = 0; k < bestLen; k++, i++)
      if (i + 3 <= size) seen[key(i)].push_back(i);
  }
  // End marker: an offset whose value is 0xFFFFFFFF.
  w.Bit(0);
  // (0x1000002 - 3) << 8 | 0xFF is 0xFFFFFFFF, which no real offset produces.
  w.Gamma(0x1000002u);
  w.Byte(0xFF);
  return out;
}

Bytes Words(const std::vector<int32_t>& words) {
  Bytes out;
  plat::ByteWriter w(out);
  for (int32_t v : words) w.U32(static_cast<uint32_t>(v));
  return out;
}

Bytes BuildResourceIndex(const std::vector<ResourceEntry>& entries, const std::string& lineEnd) {
  // One entry of kind img and file a.img gives "1", then "img:a.img", each with its line end.
  std::string text = std::to_string(entries.size()) + lineEnd;
  for (const ResourceEntry& e : entries) text += e.kind + ":" + e.file + lineEnd;
  return Text(text);
}

Bytes BuildStringTable(const std::vector<std::u16string>& strings, const std::u16string& lineEnd) {
  Bytes out = {0xFF, 0xFE};
  plat::ByteWriter w(out);
  auto line = [&](const std::u16string& s) {
    for (char16_t u : s) w.U16Le(static_cast<uint16_t>(u));
    for (char16_t u : lineEnd) w.U16Le(static_cast<uint16_t>(u));
  };
  const std::string count = std::to_string(strings.size());
  // Decimal digits are ASCII, so widening each char gives the right UTF-16 unit.
  line(std::u16string(count.begin(), count.end()));
  for (const std::u16string& s : strings) line(s);
  return out;
}

Bytes BuildPaletteFile(const std::vector<PaletteColour>& colours) {
  Bytes out;
  plat::ByteWriter w(out);
  // Writes 1024 bytes whatever the input; colours past the 256th are ignored.
  for (size_t i = 0; i < 256; i++) {
    const PaletteColour c = i < colours.size() ? colours[i] : PaletteColour();
    w.U8(c.blending);
    w.U8(c.red);
    w.U8(c.green);
    w.U8(c.blue);
  }
  return out;
}

namespace {

void AnimationAttributes(plat::ByteWriter& w, const std::vector<AnimationFile::Attribute>& attributes) {
  for (const AnimationFile::Attribute& a : attributes) {
    // The kind takes the top two bits: kind 2 with index 5 gives 0x80000005. A kind above 3 would
    // lose its upper bits.
    w.U32((static_cast<uint32_t>(a.kind) << 30) | (a.index & 0x3FFFFFFFu));
    if (a.kind != 1) {
      w.U32(static_cast<uint32_t>(a.value));
      continue;
    }
    w.U16(a.timeline);
    w.U16(static_cast<uint16_t>(a.keys.size()));
    for (const AnimationFile::Key& k : a.keys) {
      // The top bit marks a literal value and leaves 15 bits for the time: a literal key at 4 is
      // 0x8004.
      w.U16(static_cast<uint16_t>((k.time & 0x7FFF) | (k.literal ? 0x8000 : 0)));
      w.U8(k.forward);
      w.U8(k.backward);
      w.U32(static_cast<uint32_t>(k.value));
      // The easing blocks exist only for mode 2, forward first, so a key takes 8, 12 or 16 bytes
      // and a reader must check both modes to find the next one.
      if (k.forward == 2) w.Bytes(k.forwardEasing, 4);
      if (k.backward == 2) w.Bytes(k.backwardEasing, 4);
    }
  }
}

void AnimationModifiers(plat::ByteWriter& w, const std::vector<AnimationFile::Modifier>& modifiers) {
  for (const AnimationFile::Modifier& m : modifiers) {
    w.U8(m.classId);
    w.U8(m.slot);
    w.U16(static_cast<uint16_t>(m.attributes.size()));
    AnimationAttributes(w, m.attributes);
  }
}

// A chain of sibling records, each followed by its own records and then its children's chain.
void AnimationWidgets(plat::ByteWriter& w, const std::vector<AnimationFile::Widget>& widgets) {
  size_t previousNext = 0;
  for (size_t i = 0; i < widgets.size(); i++) {
    const AnimationFile::Widget& x = widgets[i];
    const size_t at = w.size();
    // Offsets count from the start of the file. The last sibling's link keeps its 0.
    if (i > 0) w.U32At(previousNext, static_cast<uint32_t>(at));
    w.U8(x.classId);
    w.U8(x.slot);
    w.U8(0);
    w.U8(x.anchors);
    w.U16(static_cast<uint16_t>(x.attributes.size()));
    w.U16(static_cast<uint16_t>(x.modifiers.size()));
    previousNext = w.size();
    w.U32(0);
    const size_t child = w.size();
    w.U32(0);
    AnimationAttributes(w, x.attributes);
    AnimationModifiers(w, x.modifiers);
    if (!x.children.empty()) {
      // The child offset is known only after the widget's own attributes and modifiers, whose size
      // varies.
      w.U32At(child, static_cast<uint32_t>(w.size()));
      AnimationWidgets(w, x.children);
    }
  }
}

}  // namespace

Bytes BuildAnimationFile(const AnimationFile& file) {
  Bytes out;
  plat::ByteWriter w(out);
  w.U16(file.major);
  w.U8(file.minor);
  w.U8(file.patch);
  w.U16(static_cast<uint16_t>(file.timelines.size()));
  w.U16(file.widgetSlots);
  w.U16(file.modifierSlots);
  w.U16(0);
  for (uint16_t options : file.timelines) {
    w.U16(options);
    w.U16(0);
  }
  w.U32(static_cast<uint32_t>(file.plays.size()));
  for (const AnimationFile::Play& p : file.plays) {
    w.U16(static_cast<uint16_t>(p.play));
    w.U16(p.value);
    w.U16(p.mask);
    w.U16(p.timeline);
    w.U16(static_cast<uint16_t>(p.argument));
    w.U16(p.action);
  }
  w.U16(static_cast<uint16_t>(file.layerAttributes.size()));
  w.U16(static_cast<uint16_t>(file.layerModifiers.size()));
  w.U8(0);
  w.U8(file.layerAnchors);
  w.U16(0);
  AnimationAttributes(w, file.layerAttributes);
  AnimationModifiers(w, file.layerModifiers);
  // The top-level chain starts right after the layer's modifiers, with no offset stored for it.
  AnimationWidgets(w, file.widgets);
  return out;
}

}  // namespace pelotest
