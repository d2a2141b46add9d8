#pragma once

#include <QString>

namespace kovamind {

// Kovamind.ini beside the executable. Every call opens the file, acts and closes it.
QString SettingsFilePath();
// Value of the key; empty when the file or the key is missing.
QString ReadSetting(const QString &section, const QString &key);
// Writes the key only when the file exists already; always returns true.
bool WriteSetting(const QString &section, const QString &key, const QString &value);
// Writes the key, creating the file (readable by its owner only) when it is missing.
bool WriteSettingAlways(const QString &section, const QString &key, const QString &value);

// Built-in values that stand when the settings file lacks a key. They are site configuration
// (Kovamind.defaults.ini, section Defaults), never code.
QString DefaultToken();                 // "ApplicationToken"
QString DefaultAuthApp();               // "AuthApp"
QString DefaultIAMAuthApp();            // "IAMAuthApp"
QString DefaultKBSAuthApp();            // "KBSAuthApp"
QString DefaultFiloraQAURL();           // "FiloraQABaseURL" + the question-answering path
QString DefaultFiloraKMOFileUpload();   // "KnowledgeServiceBaseURL" + the upload path
QString DefaultServerServiceURLBySSL(); // "ServerServiceURLBySSL"
QString DefaultServerServiceURL();      // "ServerServiceURL"

// The settings loader run when the main window is created: puts the defaults in place, then reads
// Kovamind.ini into ProcessValues(). False when the file does not exist (the defaults stay).
// UI thread only.
bool LoadSettings();

} // namespace kovamind
