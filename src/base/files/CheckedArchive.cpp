/*
 * Reads Boost binary and text archives and throws SaveFileError at the first structural value that
 * fails its test. Each constructor reads the header; after that Boost's loading code calls the
 * overrides here, which take a value and compare it with the bytes left or with ArchiveLimits.
 * Pointer and object reads go through the reader's ArchiveObjects, whose stack of frames links
 * object numbers to classes and lists the heap objects made. Nothing frees those objects
 * automatically, so after a failed read the caller must use DeleteMade while the reader still
 * exists.
 */
#include "base/files/CheckedArchive.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

#include <algorithm>
#include <cstring>
#include <unordered_set>

std::string ReadSaveFileBytes(std::istream& in, std::size_t maxBytes) {
  std::string bytes;
  char chunk[65536];
  // The last, short chunk makes read fail, yet gcount still reports its bytes. A stream of 70000
  // bytes gives 65536, then 4464, then 0, which ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    // Tested after each chunk, so a stream without end is stopped at most one chunk past the
    // limit.
    if (bytes.size() > maxBytes) throw SaveFileError("file too large");
  }
  return bytes;
}

std::size_t StreamEnd(std::streambuf& buffer) {
  const std::streamoff at = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const std::streamoff end = buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in);
  // Puts the read position back, so that the next archive is read from where the previous one
  // ended.
  buffer.pubseekoff(at, std::ios_base::beg, std::ios_base::in);
  return at < 0 || end < 0 ? 0 : static_cast<std::size_t>(end);
}

namespace {

// The binary archive header: signature (length-prefixed), library version,
// the sizes of int, long, float and double, and the byte-order mark.
std::size_t BinaryHeaderSize() { return 8 + std::strlen(boost::archive::BOOST_ARCHIVE_SIGNATURE()) + 2 + 4 + 4; }

std::size_t Remains(std::streambuf& sb, std::size_t size) {
  const std::streamoff at = sb.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  // A position past the size counts as nothing left; the unsigned subtraction below would wrap to
  // a huge number.
  if (at < 0 || static_cast<std::size_t>(at) > size) return 0;
  return size - static_cast<std::size_t>(at);
}

// Boost writes -1 as the class number of a null pointer, so that value passes even when maxClassId
// is -1 and no real class is allowed.
void CheckClassId(int id, const ArchiveLimits& limits) {
  if (id < -1 || id > limits.maxClassId) throw SaveFileError("unknown class number");
}

}  // namespace

// ---- Objects ----

void ArchiveObjects::ObjectNumber(uint32_t id) {
  // Numbers are handed out in sequence from 0. With three objects known, 0 to 2 refer back, 3 is
  // the next new one and 4 is refused.
  if (id > Count()) throw SaveFileError("object number out of range");
  const bool isNew = id == Count();
  // The first number read in a pointer or object read is that object's own.
  Frame* frame = m_frames.empty() ? nullptr : &m_frames.back();
  if (frame && !frame->numbered) {
    frame->numbered = true;
    frame->isNew = isNew;
    frame->id = id;
  }
  // A pointer's new object gets its class when its data is read (NoteMade).
  if (isNew) m_classOf.push_back(frame && !frame->pointer ? frame->type : nullptr);
}

// LoadObject calls this before pushing its own frame, so the top frame is the read that encloses
// the object. For a member that is a value frame, so the member is not listed even if it shares
// its owner's address.
void ArchiveObjects::NoteMade(void* t, const boost::archive::detail::basic_iserializer& bis) {
  if (m_frames.empty() || !t) return;
  Frame& frame = m_frames.back();
  // The data read of an object that a pointer read has just made.
  if (!frame.pointer || frame.made || *frame.slot != t || (frame.numbered && !frame.isNew)) return;
  frame.made = true;
  // Listed before the object's data is read, so an object whose data turns out to be bad can still
  // be freed.
  m_made.push_back(Made{t, &bis});
  if (frame.numbered && frame.id < m_classOf.size()) m_classOf[frame.id] = &bis.get_eti();
}

void ArchiveObjects::CheckReference(void* t, const Frame& frame,
                                    const boost::archive::detail::basic_pointer_iserializer* read) const {
  // Null pointers, objects without a number and new objects refer to nothing read earlier, so
  // there is no class to compare.
  if (!t || !frame.numbered || frame.isNew) return;
  // A pointer to an object read before: it must name that object's class.
  if (!read || frame.id >= m_classOf.size() || m_classOf[frame.id] != &read->get_eti())
    throw SaveFileError("pointer to an object of another class");
}

void ArchiveObjects::DeleteMade() { DeleteMadeExcept({}); }

void ArchiveObjects::DeleteMadeExcept(const std::vector<const void*>& kept) {
  const std::unordered_set<const void*> keep(kept.begin(), kept.end());
  std::unordered_set<const void*> gone;
  // Goes from the newest object to the oldest, and the set of addresses already handled prevents a
  // second delete. Kept objects leave the list as well, so from then on the caller alone must free
  // them.
  for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
    if (!keep.count(it->address) && gone.insert(it->address).second) it->serializer->destroy(it->address);
  m_made.clear();
}

// ---- Binary ----

CheckedBinaryIArchive::CheckedBinaryIArchive(std::streambuf& buffer, std::size_t size, const ArchiveLimits& limits)
    : Base(buffer, 0), m_size(size), m_limits(limits) {
  // An archive may follow others on the stream: what is left must hold the header.
  if (Remains(buffer, size) < BinaryHeaderSize()) throw SaveFileError("archive too short");
  // Boost throws its own archive_exception for a wrong signature, so callers must expect that type
  // besides SaveFileError.
  init(0);
  // The version must match exactly, because the tracking override below relies on this version's
  // one-byte layout.
  if (get_library_version() != boost::archive::BOOST_ARCHIVE_VERSION())
    throw SaveFileError("archive of another library version");
}

std::size_t CheckedBinaryIArchive::Remaining() { return Remains(this->m_sb, m_size); }

std::size_t CheckedBinaryIArchive::LoadCount(std::size_t minBytes) {
  boost::serialization::collection_size_type count;
  boost::serialization::item_version_type itemVersion;
  *this >> count;
  *this >> itemVersion;
  if (itemVersion != boost::serialization::item_version_type(0)) throw SaveFileError("bad item version");
  const std::size_t n = count;
  // Dividing avoids the overflow that n * minBytes could cause. With 100 bytes left and 12 per
  // element, 8 elements pass and 9 are refused.
  if (n > Remaining() / (minBytes ? minBytes : 1)) throw SaveFileError("count beyond the file");
  return n;
}

void CheckedBinaryIArchive::load(std::string& s) {
  std::size_t length = 0;
  load_binary(&length, sizeof length);
  // Must come before the resize, so that a damaged length cannot cause a huge allocation.
  if (length > m_limits.maxText || length > Remaining()) throw SaveFileError("text length beyond the file");
  s.resize(length);
  if (length) load_binary(&s[0], length);
}

void CheckedBinaryIArchive::load(bool& b) {
  // Read into an integer first, since a bool holding a byte other than 0 or 1 is undefined
  // behaviour. Any nonzero byte counts as true.
  uint8_t byte = 0;
  load_binary(&byte, 1);
  b = byte != 0;
}

void CheckedBinaryIArchive::load_override(boost::serialization::collection_size_type& t) {
  Base::load_override(t);
  // The element size is unknown here, so this assumes one byte each; LoadCount can test more
  // tightly.
  if (static_cast<std::size_t>(t) > Remaining()) throw SaveFileError("count beyond the file");
}

void CheckedBinaryIArchive::load_override(boost::archive::class_id_type& t) {
  Base::load_override(t);
  const int id = t;
  CheckClassId(id, m_limits);
  // Remembered for the tracking value that may follow. A null pointer has no class information
  // after it.
  m_pointerClassInfo = id >= 0;
}

void CheckedBinaryIArchive::load_override(boost::archive::class_id_reference_type& t) {
  // The cast selects the overload above and its checks; without it this function would call
  // itself.
  load_override(static_cast<boost::archive::class_id_type&>(t));
}

void CheckedBinaryIArchive::load_override(boost::archive::class_name_type&) {
  // Boost can look up a class by its name in the file; refusing names leaves only classes known by
  // number.
  throw SaveFileError("class name in the archive");
}

void CheckedBinaryIArchive::load_override(boost::archive::tracking_type& t) {
  uint8_t tracked = 0;  // one byte in this library version
  load_binary(&tracked, 1);
  if (tracked > 1) throw SaveFileError("bad object tracking");
  // Under trackedPointersOnly, the flag set by the class number must agree with the tracking byte:
  // an untracked class read through a pointer is refused, and so is a tracked one read by value.
  if (m_limits.trackedPointersOnly && (tracked == 1) != m_pointerClassInfo) throw SaveFileError("bad object tracking");
  t = boost::archive::tracking_type(tracked == 1);
  m_pointerClassInfo = false;
}

void CheckedBinaryIArchive::load_override(boost::archive::version_type& t) {
  Base::load_override(t);
  if (t != boost::archive::version_type(0)) throw SaveFileError("class version is not 0");
}

void CheckedBinaryIArchive::load_override(boost::archive::object_id_type& t) {
  Base::load_override(t);
  m_read.ObjectNumber(t);
  // A class met before brings no tracking byte that would clear the flag. Left set, it would make
  // the next value's class information look like a pointer's.
  m_pointerClassInfo = false;
}

// The .ipp files included above define these templates' members; instantiating them here provides
// the code for this archive type.
template class boost::archive::basic_binary_iprimitive<CheckedBinaryIArchive, char, std::char_traits<char>>;
template class boost::archive::basic_binary_iarchive<CheckedBinaryIArchive>;
template class boost::archive::binary_iarchive_impl<CheckedBinaryIArchive, char, std::char_traits<char>>;
template class boost::archive::detail::archive_serializer_map<CheckedBinaryIArchive>;

void SaveArchiveCount(boost::archive::binary_oarchive& ar, std::size_t n) {
  const boost::serialization::collection_size_type count(n);
  const boost::serialization::item_version_type itemVersion(0);
  // The order must match CheckedBinaryIArchive::LoadCount, which reads the count and then insists
  // on item version 0.
  ar << count;
  ar << itemVersion;
}

// ---- Text ----

CheckedTextIArchive::CheckedTextIArchive(std::istream& in, std::size_t size, const ArchiveLimits& limits)
    : Base(in, 0), m_size(size), m_limits(limits) {
  init();
  if (is.fail()) throw SaveFileError("archive header cut short");
  if (get_library_version() != boost::archive::BOOST_ARCHIVE_VERSION())
    throw SaveFileError("archive of another library version");
}

std::size_t CheckedTextIArchive::Remaining() {
  // On a failed stream tellg gives -1, so nothing remains and any count above 0 is refused.
  const std::streamoff at = is.tellg();
  if (at < 0 || static_cast<std::size_t>(at) > m_size) return 0;
  return m_size - static_cast<std::size_t>(at);
}

uint32_t CheckedTextIArchive::LoadCount(std::size_t minChars) {
  uint32_t n = 0;
  load(n);
  // With 21 characters left and minChars 2, up to 10 elements pass.
  if (n > Remaining() / (minChars ? minChars : 1)) throw SaveFileError("count beyond the file");
  return n;
}

void CheckedTextIArchive::load(std::string& s) {
  std::size_t size = 0;
  load(size);
  if (size > m_limits.maxText || size > Remaining()) throw SaveFileError("text length beyond the file");
  // Takes exactly one character, so spaces at the start of the text itself are kept.
  is.get();  // the separator
  s.resize(size);
  if (size > 0) is.read(&s[0], std::streamsize(size));
  if (!is) throw SaveFileError("text cut short");
}

void CheckedTextIArchive::load(bool& b) {
  int v = 0;
  load(v);
  // Stricter than the binary reader, which takes any nonzero byte as true.
  if (v != 0 && v != 1) throw SaveFileError("bad truth value");
  b = v != 0;
}

void CheckedTextIArchive::load_override(boost::serialization::collection_size_type& t) {
  Base::load_override(t);
  if (is.fail()) throw SaveFileError("value cut short");
  if (static_cast<std::size_t>(t) > Remaining()) throw SaveFileError("count beyond the file");
}

void CheckedTextIArchive::load_override(boost::archive::class_id_type& t) {
  Base::load_override(t);
  if (is.fail()) throw SaveFileError("value cut short");
  // The trackedPointersOnly limit is not consulted in this reader, which has no override for
  // tracking values.
  CheckClassId(t, m_limits);
}

void CheckedTextIArchive::load_override(boost::archive::class_id_reference_type& t) {
  load_override(static_cast<boost::archive::class_id_type&>(t));
}

void CheckedTextIArchive::load_override(boost::archive::class_name_type&) {
  throw SaveFileError("class name in the archive");
}

void CheckedTextIArchive::load_override(boost::archive::version_type& t) {
  Base::load_override(t);
  if (is.fail()) throw SaveFileError("value cut short");
  if (t != boost::archive::version_type(0)) throw SaveFileError("class version is not 0");
}

void CheckedTextIArchive::load_override(boost::archive::object_id_type& t) {
  Base::load_override(t);
  // Must precede ObjectNumber, which would otherwise record an object for a number that was never
  // fully read.
  if (is.fail()) throw SaveFileError("value cut short");
  m_read.ObjectNumber(t);
}

template class boost::archive::detail::archive_serializer_map<CheckedTextIArchive>;
template class boost::archive::basic_text_iarchive<CheckedTextIArchive>;
template class boost::archive::text_iarchive_impl<CheckedTextIArchive>;
