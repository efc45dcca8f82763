// A connected pair of local stream sockets: the program's end and the peer's end.
// Sockets of the layer are the system's descriptors, so the program's end can be
// put straight into the connection record.
#pragma once
#include <string>
#include <vector>

struct SocketPair {
    int ours = -1;  // given to the program as its SOCKET
    int peer = -1;  // read and written by the test
};

SocketPair MakeSocketPair();
// A connected pair of local datagram sockets, both non-blocking and with the
// largest buffers the system grants: each send arrives as one datagram, so a
// test can count the sends. `capacity` is how many one-byte datagrams the pair
// holds before a send would block.
SocketPair MakeDatagramPair(int* capacity);
// Every datagram waiting at `fd`, oldest first.
std::vector<std::string> ReadDatagrams(int fd);
void CloseSocketPair(SocketPair& pair);
// Everything the peer can read now without waiting.
std::string ReadAvailable(int fd);
void WriteAll(int fd, const std::string& bytes);
// The end of what `fd` sends: the other end reads to the end, then sees it closed.
void ShutdownSending(int fd);
