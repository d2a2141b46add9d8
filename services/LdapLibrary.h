#pragma once

// The LDAP client library, loaded the first time a directory sign-in needs it instead of with the
// program (it brings GnuTLS, SASL and their libraries). Include this header instead of <ldap.h>
// where the library is called: the ldap_ functions used here then go through the loaded library.

#define LDAP_DEPRECATED 0
#include <ldap.h>

namespace kovamind {

struct TLdapLibrary final {
    decltype(&::ldap_initialize) initialize;
    decltype(&::ldap_unbind_ext_s) unbind_ext_s;
    decltype(&::ldap_err2string) err2string;
    decltype(&::ldap_set_option) set_option;
    decltype(&::ldap_get_option) get_option;
    decltype(&::ldap_start_tls_s) start_tls_s;
    decltype(&::ldap_sasl_bind_s) sasl_bind_s;
    decltype(&::ldap_memfree) memfree;
};

// The loaded library, or null when it cannot be loaded. Loads it on the first call; safe on any
// thread.
const TLdapLibrary *LdapLibrary();

} // namespace kovamind

#ifndef KOVAMIND_LDAP_LIBRARY_LOADER
// Callers check LdapLibrary() before the first call.
#define ldap_initialize (::kovamind::LdapLibrary()->initialize)
#define ldap_unbind_ext_s (::kovamind::LdapLibrary()->unbind_ext_s)
#define ldap_err2string (::kovamind::LdapLibrary()->err2string)
#define ldap_set_option (::kovamind::LdapLibrary()->set_option)
#define ldap_get_option (::kovamind::LdapLibrary()->get_option)
#define ldap_start_tls_s (::kovamind::LdapLibrary()->start_tls_s)
#define ldap_sasl_bind_s (::kovamind::LdapLibrary()->sasl_bind_s)
#define ldap_memfree (::kovamind::LdapLibrary()->memfree)
#endif
