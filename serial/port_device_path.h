#pragma once
// From a COM port number to the device that stands for it.
//
// Operators and the settings count serial ports as COM1, COM2, ...; on this
// platform the setting "COMDEVICE" is a template for the device path in which
// {port} stands for the COM number n and {index} for n - 1
// ("/dev/ttyUSB{index}", or "/home/me/ports/COM{port}" for a folder of links).
// A template without either placeholder names one device for every number.
#include <string>
#include <string_view>

namespace norvane::serial {

inline constexpr unsigned kFirstComPort = 1;
inline constexpr unsigned kLastComPort = 99;            // the event-driven port's range
inline constexpr unsigned kLastBlockingComPort = 999;   // the blocking port's range

// The device path of COM port `port` under `deviceTemplate`.
std::string PortDevicePath(std::string_view deviceTemplate, unsigned port);

}  // namespace norvane::serial
