#pragma once
// One program per board, also while the board is away. The tty's own lock keeps a second opener
// out only while the port is open; when the cable is pulled the holder's port closes, and a second
// program waiting for the board would take it over on the replug, in the middle of the first
// one's campaign. A claim is an flock on a small file named after the board, held by the program
// that works with the board for as long as it does; the file says who that is.
#include <string>

namespace kelvara {

// Next to the virtual ports' directory: $XDG_RUNTIME_DIR/kelvara/claims, or beside
// KELVARA_PORTS_DIR (its parent's "claims") when that is set.
std::string BoardClaimsDirectory();

class BoardClaim {
public:
    BoardClaim() = default;
    ~BoardClaim();  // releases the claim
    BoardClaim(const BoardClaim&) = delete;
    BoardClaim& operator=(const BoardClaim&) = delete;

    // Claims the board known by `key` (its serial number, or its description) for this process.
    // False when another process holds it: `holder` then names it ("kelvara-cli campaign
    // (process 1234)"); or when the claim cannot be made at all (`holder` empty, `error` why).
    bool Take(const std::string& key, std::string* holder, std::string* error,
              const std::string& directory = BoardClaimsDirectory());
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace kelvara
