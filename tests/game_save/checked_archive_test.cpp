// The checked archive readers of the saved-game files: a pointer to an
// object read before must name that object's class, what a refused read
// made through pointers can be freed, and an archive that follows another
// on one stream must have its whole header in what is left.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "base/files/CheckedArchive.h"

namespace {

struct Apple {
  Apple() { ++live; }
  ~Apple() { --live; }
  int32_t seeds = 3;
  static inline int live = 0;
  template <class A>
  void serialize(A& ar, unsigned) {
    ar & seeds;
  }
};

struct Pear {
  Pear() { ++live; }
  ~Pear() { --live; }
  double weight = 0.5;
  std::string name = "pear";
  static inline int live = 0;
  template <class A>
  void serialize(A& ar, unsigned) {
    ar & weight & name;
  }
};

// An apple, a pear and the pear again (a reference to object 1).
template <class OArchive>
std::string Basket() {
  std::ostringstream out;
  {
    OArchive ar(out);
    Apple apple;
    Pear pear;
    const Apple* a = &apple;
    const Pear* p = &pear;
    ar << a << p << p;
  }
  return out.str();
}

struct Read {
  Apple* apple = nullptr;
  Pear* pear = nullptr;
  Pear* again = nullptr;
  std::string refusal;
};

void Load(CheckedBinaryIArchive& ar, Read& r) { ar >> r.apple >> r.pear >> r.again; }
void Load(CheckedTextIArchive& ar, Read& r) { ar >> r.apple >> r.pear >> r.again; }

std::unique_ptr<CheckedBinaryIArchive> Open(std::stringbuf& buffer, const std::string& bytes, bool) {
  ArchiveLimits limits;
  limits.maxClassId = 1;
  return std::make_unique<CheckedBinaryIArchive>(buffer, bytes.size(), limits);
}
std::unique_ptr<CheckedTextIArchive> Open(std::istream& in, const std::string& bytes, int) {
  ArchiveLimits limits;
  limits.maxClassId = 1;
  return std::make_unique<CheckedTextIArchive>(in, bytes.size(), limits);
}

// Reads `bytes`; true when accepted. What was made is freed either way.
template <class IArchive>
bool ReadBasket(const std::string& bytes, Read& r) {
  std::stringbuf buffer(bytes, std::ios_base::in);
  std::istream in(&buffer);
  std::unique_ptr<IArchive> ar;
  try {
    if constexpr (std::is_same_v<IArchive, CheckedBinaryIArchive>)
      ar = Open(buffer, bytes, true);
    else
      ar = Open(in, bytes, 0);
    Load(*ar, r);
  } catch (const std::exception& e) {
    r.refusal = e.what();
    if (ar) ar->Objects().DeleteMade();
    return false;
  }
  ar->Objects().DeleteMade();
  return true;
}

// The last object number of the file (the pear again) made 0: the apple.
std::string BinaryAppleAsPear(std::string f) {
  f.replace(f.size() - 4, 4, std::string(4, '\0'));
  return f;
}
std::string TextAppleAsPear(std::string f) {
  const size_t last = f.find_last_not_of(" \n");
  f[last] = '0';
  return f;
}

template <class OArchive, class IArchive>
void ExpectClassChecked(std::string (*appleAsPear)(std::string)) {
  const std::string good = Basket<OArchive>();
  Read r;
  ASSERT_TRUE(ReadBasket<IArchive>(good, r));
  EXPECT_EQ(r.again, r.pear) << "a reference to the pear is the pear";
  EXPECT_EQ(Apple::live, 0);
  EXPECT_EQ(Pear::live, 0);
  Read bad;
  EXPECT_FALSE(ReadBasket<IArchive>(appleAsPear(good), bad)) << "the apple read as a pear";
  EXPECT_EQ(bad.refusal, "pointer to an object of another class");
  EXPECT_EQ(Apple::live, 0);
  EXPECT_EQ(Pear::live, 0);
}

TEST(CheckedArchive, PointerToAnObjectOfAnotherClassIsRefused) {
  {
    SCOPED_TRACE("binary");
    ExpectClassChecked<boost::archive::binary_oarchive, CheckedBinaryIArchive>(BinaryAppleAsPear);
  }
  {
    SCOPED_TRACE("text");
    ExpectClassChecked<boost::archive::text_oarchive, CheckedTextIArchive>(TextAppleAsPear);
  }
}

// A file cut inside the pear: the apple and the half-read pear were made,
// and both are freed, once.
TEST(CheckedArchive, WhatARefusedReadMadeIsFreed) {
  const std::string good = Basket<boost::archive::binary_oarchive>();
  for (size_t cut = good.size() - 6; cut > 40; --cut) {
    SCOPED_TRACE(cut);
    Read r;
    EXPECT_FALSE(ReadBasket<CheckedBinaryIArchive>(good.substr(0, cut), r));
    EXPECT_EQ(Apple::live, 0);
    EXPECT_EQ(Pear::live, 0);
  }
}

// Two archives on one stream, the second cut right after its signature:
// its header is refused as too short (a debug build used to stop on an
// assertion reading the missing version).
TEST(CheckedArchive, SecondArchiveCutAfterItsSignatureIsRefused) {
  std::ostringstream out;
  { boost::archive::binary_oarchive first(out); }
  const size_t second = out.str().size();
  { boost::archive::binary_oarchive next(out); }
  const std::string signature = boost::archive::BOOST_ARCHIVE_SIGNATURE();
  const std::string bytes = out.str().substr(0, second + 8 + signature.size());
  ASSERT_EQ(bytes.substr(second + 8), signature);
  std::stringbuf buffer(bytes, std::ios_base::in);
  { CheckedBinaryIArchive first(buffer, bytes.size(), ArchiveLimits()); }
  EXPECT_THROW(CheckedBinaryIArchive(buffer, bytes.size(), ArchiveLimits()), SaveFileError);
}

}  // namespace
