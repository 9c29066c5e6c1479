// A backend's word that the network has come back (the browser's "online" event). Whoever
// waits to send something again (the leaderboard's kept entry) looks at the count and tries at
// once when it has grown, instead of waiting out its retry. Main thread only.
#pragma once

namespace platform::net {

inline unsigned& BackOnlineCounter() {
    static unsigned count = 0;
    return count;
}
inline void NoteBackOnline() { ++BackOnlineCounter(); }
inline unsigned BackOnlineCount() { return BackOnlineCounter(); }

}  // namespace platform::net
