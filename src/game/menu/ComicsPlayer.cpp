// Comics (scaffold: filled in by the comics work).
#include "game/menu/ComicsPlayer.h"

ComicsPlayer::ComicsPlayer(const std::string& file) : fileName(file) {}
ComicsPlayer::~ComicsPlayer() = default;
void ComicsPlayer::Load() {}
void ComicsPlayer::Update() { allPagesShown = true; }
void ComicsPlayer::SkipToNextPage() {}
bool ComicsPlayer::IsNextComicsDue() const { return !nextComics.empty() && clock >= nextComicsStartTime; }
bool ComicsPlayer::AllPagesShown() const { return allPagesShown; }
std::string ComicsPlayer::GetNextComicsName() const { return nextComics; }
void ResetComicsCounters() {}
