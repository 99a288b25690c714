// Small helpers over the POSIX socket calls the Qt implementations share: IPv4 addresses,
// socket creation (non-blocking, close-on-exec) and options.
#pragma once

#include <netinet/in.h>

#include <string>

// host:port as an IPv4 address; false with the reason when host is not a dotted address.
bool MakeIPv4Address(const std::string& host, int port, sockaddr_in& out, std::string& error);
// The dotted text of an address.
std::string IPv4Text(const sockaddr_in& address);
int IPv4Port(const sockaddr_in& address);

// A new non-blocking, close-on-exec IPv4 socket of the type; -1 with errno set on failure.
int OpenIPv4Socket(int type);
// Kernel buffer sizes (0 keeps the system's, which grows with the traffic). Returns the
// send queue the kernel then keeps when it was set, else 0.
int SetSocketBufferSizes(int fd, int in, int out);
void SetIntOption(int fd, int level, int option, int value);
// Asks for a kernel receive buffer of bytes (0: leaves the system's), beyond the system's
// cap where the process may; returns the size the kernel then keeps for data.
int SetReceiveBuffer(int fd, int bytes);
// The port a socket is bound to.
int BoundPort(int fd);
