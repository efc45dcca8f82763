// A connected pair of local stream sockets: the program's end and the peer's end.
// Sockets of the layer are the system's descriptors, so the program's end can be
// put straight into the connection record.
#pragma once
#include <string>

struct SocketPair {
    int ours = -1;  // given to the program as its SOCKET
    int peer = -1;  // read and written by the test
};

SocketPair MakeSocketPair();
void CloseSocketPair(SocketPair& pair);
// Everything the peer can read now without waiting.
std::string ReadAvailable(int fd);
void WriteAll(int fd, const std::string& bytes);
// The end of what `fd` sends: the other end reads to the end, then sees it closed.
void ShutdownSending(int fd);
