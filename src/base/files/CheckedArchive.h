// The readers of every saved-game archive: Boost's binary and text input
// archives with each structural value they read checked against the file,
// so that a damaged or foreign file ends the read with an exception instead
// of a huge allocation, an overread or an object of a class it does not name.
// Texts and counts must fit in what is left of the file, class versions are
// 0, class numbers lie within what the reader registered, object numbers are
// ones already read or the next new one, and a pointer to an object already
// read names the class that object was read as (so it never points at an
// object of another class). The objects a reader made through pointers are
// listed, so that the caller can free what a refused file made.
//
// This is the one header that carries Boost's archive headers: only the
// sources that read or write saved files include it.
#pragma once

#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/detail/basic_iarchive.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/array_optimization.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

// A file no valid save gives; its text goes to the log.
struct SaveFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the stream's data ends (for an archive that follows others on one
// stream); 0 when it cannot tell.
std::size_t StreamEnd(std::streambuf& buffer);

// The whole stream, refused (SaveFileError) past maxBytes.
std::string ReadSaveFileBytes(std::istream& in, std::size_t maxBytes);

struct ArchiveLimits {
  std::size_t maxText = 65536;
  // The highest class number a pointer may carry (-1: no pointers).
  int maxClassId = -1;
  // Only class information that follows a class number is tracked: the
  // classes read through pointers are exactly the tracked ones.
  bool trackedPointersOnly = false;
};

// The objects of one archive read: what each numbered object was read as,
// and the objects made through pointers. Both readers below keep one.
class ArchiveObjects {
 public:
  using Finder = const boost::archive::detail::basic_pointer_iserializer* (*)(
      const boost::serialization::extended_type_info&);

  // An object made on the heap by a pointer read, with the reader that can
  // delete it (as the class it was made as).
  struct Made {
    void* address;
    const boost::archive::detail::basic_iserializer* serializer;
  };

  // Objects numbered so far.
  uint32_t Count() const { return static_cast<uint32_t>(m_classOf.size()); }
  const std::vector<Made>& MadeObjects() const { return m_made; }
  // Deletes the objects listed (each once) and forgets them.
  void DeleteMade();
  // Deletes the listed objects not in `kept` (addresses of whole objects).
  void DeleteMadeExcept(const std::vector<const void*>& kept);

  // Hooks of the readers' pointer, object and object-number reads.
  template <class Archive>
  const boost::archive::detail::basic_pointer_iserializer* LoadPointer(
      Archive& ar, void*& t, const boost::archive::detail::basic_pointer_iserializer* bpis, Finder finder) {
    m_frames.push_back(Frame{true, &t, nullptr});
    const size_t at = m_frames.size() - 1;
    const boost::archive::detail::basic_pointer_iserializer* read = nullptr;
    try {
      read = ar.boost::archive::detail::basic_iarchive::load_pointer(t, bpis, finder);
    } catch (...) {
      m_frames.resize(at);
      throw;
    }
    const Frame frame = m_frames[at];
    m_frames.resize(at);
    CheckReference(t, frame, read);
    return read;
  }
  template <class Archive>
  void LoadObject(Archive& ar, void* t, const boost::archive::detail::basic_iserializer& bis) {
    NoteMade(t, bis);
    m_frames.push_back(Frame{false, nullptr, &bis.get_eti()});
    const size_t at = m_frames.size() - 1;
    try {
      ar.boost::archive::detail::basic_iarchive::load_object(t, bis);
    } catch (...) {
      m_frames.resize(at);
      throw;
    }
    m_frames.resize(at);
  }
  // A number read; refused when it is neither an earlier one nor the next.
  void ObjectNumber(uint32_t id);

 private:
  struct Frame {
    bool pointer;  // a pointer read (else an object read by value)
    void** slot;   // pointer reads: where the object's address is put
    const boost::serialization::extended_type_info* type;  // value reads: the class
    bool numbered = false;
    bool isNew = false;
    uint32_t id = 0;
    bool made = false;
  };
  void NoteMade(void* t, const boost::archive::detail::basic_iserializer& bis);
  void CheckReference(void* t, const Frame& frame, const boost::archive::detail::basic_pointer_iserializer* read) const;

  std::vector<Frame> m_frames;
  std::vector<const boost::serialization::extended_type_info*> m_classOf;  // by object number
  std::vector<Made> m_made;
};

class CheckedBinaryIArchive
    : public boost::archive::binary_iarchive_impl<CheckedBinaryIArchive, char, std::char_traits<char>> {
  using Base = boost::archive::binary_iarchive_impl<CheckedBinaryIArchive, char, std::char_traits<char>>;
  friend class boost::archive::detail::interface_iarchive<CheckedBinaryIArchive>;
  friend class boost::archive::basic_binary_iarchive<CheckedBinaryIArchive>;
  friend class boost::archive::basic_binary_iprimitive<CheckedBinaryIArchive, char, std::char_traits<char>>;
  friend class boost::archive::load_access;

 public:
  // Reads the archive header of the `size` bytes in `buffer`; a file too
  // short for it or of another library version is refused.
  CheckedBinaryIArchive(std::streambuf& buffer, std::size_t size, const ArchiveLimits& limits);

  // Bytes not read yet.
  std::size_t Remaining();
  // A collection count (with its item version 0), each element at least
  // minBytes long, checked against the file.
  std::size_t LoadCount(std::size_t minBytes);
  ArchiveObjects& Objects() { return m_read; }

  // Boost calls these on the archive's own class.
  const boost::archive::detail::basic_pointer_iserializer* load_pointer(
      void*& t, const boost::archive::detail::basic_pointer_iserializer* bpis, ArchiveObjects::Finder finder) {
    return m_read.LoadPointer(*this, t, bpis, finder);
  }
  void load_object(void* t, const boost::archive::detail::basic_iserializer& bis) { m_read.LoadObject(*this, t, bis); }

  using Base::load;
  void load(std::string& s);
  void load(bool& b);

  template <class T>
  void load_override(T& t) {
    Base::load_override(t);
  }
  void load_override(boost::serialization::collection_size_type& t);
  void load_override(boost::archive::class_id_type& t);
  void load_override(boost::archive::class_id_reference_type& t);
  void load_override(boost::archive::class_name_type& t);
  void load_override(boost::archive::tracking_type& t);
  void load_override(boost::archive::version_type& t);
  void load_override(boost::archive::object_id_type& t);

 private:
  std::size_t m_size;
  ArchiveLimits m_limits;
  ArchiveObjects m_read;
  bool m_pointerClassInfo = false;  // a class number was read and its class information may follow
};

class CheckedTextIArchive : public boost::archive::text_iarchive_impl<CheckedTextIArchive> {
  using Base = boost::archive::text_iarchive_impl<CheckedTextIArchive>;
  friend class boost::archive::detail::interface_iarchive<CheckedTextIArchive>;
  friend class boost::archive::basic_text_iarchive<CheckedTextIArchive>;
  friend class boost::archive::load_access;

 public:
  // The stream holds `size` bytes (an in-memory file).
  CheckedTextIArchive(std::istream& in, std::size_t size, const ArchiveLimits& limits);

  std::size_t Remaining();
  // A plain count written as a number, each element at least minChars long.
  uint32_t LoadCount(std::size_t minChars);
  ArchiveObjects& Objects() { return m_read; }

  const boost::archive::detail::basic_pointer_iserializer* load_pointer(
      void*& t, const boost::archive::detail::basic_pointer_iserializer* bpis, ArchiveObjects::Finder finder) {
    return m_read.LoadPointer(*this, t, bpis, finder);
  }
  void load_object(void* t, const boost::archive::detail::basic_iserializer& bis) { m_read.LoadObject(*this, t, bis); }

  template <class T>
  void load(T& t) {
    Base::load(t);
    if (is.fail()) throw SaveFileError("value cut short");
  }
  void load(std::string& s);
  void load(bool& b);

  template <class T>
  void load_override(T& t) {
    Base::load_override(t);
  }
  void load_override(boost::serialization::collection_size_type& t);
  void load_override(boost::archive::class_id_type& t);
  void load_override(boost::archive::class_id_reference_type& t);
  void load_override(boost::archive::class_name_type& t);
  void load_override(boost::archive::version_type& t);
  void load_override(boost::archive::object_id_type& t);

 private:
  std::size_t m_size;
  ArchiveLimits m_limits;
  ArchiveObjects m_read;
};

BOOST_SERIALIZATION_REGISTER_ARCHIVE(CheckedBinaryIArchive)
// Reads arrays of plain values as the binary output archive writes them.
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(CheckedBinaryIArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(CheckedTextIArchive)

// Writes a collection count as the binary archive does (count, item version 0).
void SaveArchiveCount(boost::archive::binary_oarchive& ar, std::size_t n);
