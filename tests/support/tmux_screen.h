// The screen tmux shows for a stream of bytes: a detached session of 80 by 24
// cells on a private server, whose pane prints the bytes; the rows and the
// cursor are read back once tmux has taken the last byte.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct PeerScreen {
    std::vector<std::string> rows;  // the 24 rows, trailing blanks removed
    int row = 0;
    int column = 0;                 // 80 while a wrap is pending after column 79
};

class TmuxScreens {
public:
    TmuxScreens();   // a folder of its own for the server's socket and the streams
    ~TmuxScreens();  // ends the server, removes the folder
    TmuxScreens(const TmuxScreens&) = delete;
    TmuxScreens& operator=(const TmuxScreens&) = delete;
    // Nothing when tmux could not show it.
    std::optional<PeerScreen> Render(const std::string& bytes);

private:
    // The lines tmux printed; nothing when it failed.
    std::optional<std::vector<std::string>> Tmux(std::vector<std::string> arguments);
    std::string folder_;
    int sessions_ = 0;
};
