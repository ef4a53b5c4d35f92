#pragma once
// The program's settings: process-wide values loaded once at start and saved
// when the main window closes, kept under HKEY_CURRENT_USER\SOFTWARE\Ostrel\Norvane.
#include <cstdint>
#include <string>

namespace norvane {

inline constexpr const char* kSettingsKeyPath = "SOFTWARE\\Ostrel\\Norvane";

struct Settings {
  std::string mapPath;                 // "MAPPATH": read only, never written
  uint16_t mapSource = 0;              // "MAPSOURCE": 0 "Google Map", 1 "Google China Map"
  std::string googleMapLat = "25.039";  // "GOOGLEMAPLAT"
  std::string googleMapLon = "121.543"; // "GOOGLEMAPLON"
  std::string googleScale = "3";       // "GOOGLESCALE"
  uint16_t port = 5000;                // "PORT": GPRS service TCP port
  bool autoGprs = false;               // "AUTOGPRS"
  bool autoSkype = false;              // "AUTOSKYPE"
  uint32_t reportFormat = 0;           // "REPORTFORMAT": 0 TEXT, 1 NMEA
  int timeZone = 8;                    // "TIMEZONE": whole hours, -12..+13, stored as an 8-byte double
  std::string telPrefix = "+886";      // "TELPERFIX"
  std::string telNumber;               // "TELNUMBER"
  uint32_t kvPort = 3;                 // "KVPort": COM port last used for a KV-310

  // Settings of this platform, which the registry table never needed.
  std::string comDevice = "/dev/ttyUSB{index}";  // "COMDEVICE": {port} = COM number n, {index} = n - 1
  std::string ftpHost = "127.0.0.1";   // "FTPHOST": EPO update server
  uint32_t ftpPort = 21;               // "FTPPORT"
  std::string ftpUser = "qorvadelum";  // "FTPUSER"
  std::string ftpPassword = "qorvadelum4715";  // "FTPPASSWORD"
  std::string tileServer = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";  // "TILESERVER": empty = offline map only
  std::string mbtilesFile;             // "MBTILES": the operator's own offline tile set, read first; empty = none
  std::string smsdConfig = "/etc/gammu-smsdrc";  // "SMSDCONFIG": SMS gateway configuration file
  std::string databaseDsn = "KV310DB";  // "DATABASEDSN": ODBC data source of the tracking database
  uint32_t journalMaxMb = 1024;        // "JOURNALMAXMB": reports kept for the database at most (MiB)
  uint32_t commandTtlSeconds = 3600;   // "COMMANDTTL": a GPRS command not sent by then expires
  bool consoleMode = false;            // "CONSOLEMODE": follow the server nodes instead of a GPRS service of its own
};

// Reads every value (a missing or unreadable one keeps its default). On a
// first start, when the key does not exist, it is created holding the defaults.
Settings LoadSettings();

// Writes every value back; returns false when the key cannot be written.
bool SaveSettings(const Settings& settings);

}  // namespace norvane
