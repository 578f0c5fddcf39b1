// The readers of every saved-game archive: Boost's binary and text input
// archives with each structural value they read checked against the file,
// so that a damaged or foreign file ends the read with an exception instead
// of a huge allocation, an overread or an object of a class it does not name.
// Texts and counts must fit in what is left of the file, class versions are
// 0, class numbers lie within what the reader registered, object numbers are
// ones already read or the next new one.
//
// This is the one header that carries Boost's archive headers: only the
// sources that read or write saved files include it.
#pragma once

#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

// A file no valid save gives; its text goes to the log.
struct SaveFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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
  uint32_t m_objects = 0;  // tracked objects read so far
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
  uint32_t m_objects = 0;
};

BOOST_SERIALIZATION_REGISTER_ARCHIVE(CheckedBinaryIArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(CheckedTextIArchive)

// Writes a collection count as the binary archive does (count, item version 0).
void SaveArchiveCount(boost::archive::binary_oarchive& ar, std::size_t n);
