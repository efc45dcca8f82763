// WinSock start-up, the banner, resolution, connect, notification and close.
#pragma once
#include "platform/winsock.h"

struct Transport {
    WSADATA startup;             // what WSAStartup returned; only szDescription is used
    char settingsFile[100] = {}; // name of the settings file, used by the host list
};
extern Transport transport;

int StartTransport(const char* settingsFile);
void ShowTransportBanner();
int OpenConnection();
int ConnectToHost(const char* host, int protocol, unsigned short port);
void ShowSocketError(const char* callName);
int HandleSocketEvent(WORD event);
void CloseConnection();
void StopTransport();
