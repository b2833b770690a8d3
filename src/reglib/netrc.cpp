/*
** Network logins: below the netrc key of HKEY_CURRENT_USER, one subkey per
** host with AskPassword, USER and PASS (the password scrambled by EnP with
** the user name as key). AskPassword "N" means no password is kept.
*/
#include <string.h>

#include <string>

#include "reglib/reglib_internal.h"

namespace {

const DWORD kAskPasswordSize = sizeof(((VltrNetrcRecord*)0)->askPassword);
const DWORD kUserSize = sizeof(((VltrNetrcRecord*)0)->user);

LONG readLogin(HKEY host, VltrNetrcRecord* rec) {
  LONG status = qsRegReadText(host, qsRegValueName(QS_ID_ASKPASSWORD), rec->askPassword,
                              kAskPasswordSize);
  if (status == ERROR_SUCCESS) status = qsRegReadText(host, qsRegValueName(QS_ID_USER), rec->user, kUserSize);
  if (status != ERROR_SUCCESS) return status;
  char pass[VLTR_SCRAMBLED_LENGTH + 1];
  status = qsRegReadText(host, qsRegValueName(QS_ID_PASS), pass, sizeof pass);
  if (status != ERROR_SUCCESS) return status;
  if (rec->askPassword[0] == 'N') {
    rec->password[0] = '\0';
  } else {
    EnP(pass, rec->password, rec->user, 2);
  }
  return ERROR_SUCCESS;
}

LONG writeLogin(HKEY host, VltrNetrcRecord* rec) {
  LONG status = qsRegWriteField(host, qsRegValueName(QS_ID_ASKPASSWORD), rec->askPassword,
                                kAskPasswordSize);
  if (status == ERROR_SUCCESS) {
    status = qsRegWriteField(host, qsRegValueName(QS_ID_USER), rec->user, kUserSize);
  }
  if (status != ERROR_SUCCESS) return status;
  if (rec->askPassword[0] == 'N') rec->password[0] = '\0';
  /* The scrambler reads at most 18 characters of each text. */
  char user[sizeof rec->user];
  char password[sizeof rec->password];
  memcpy(user, rec->user, sizeof user - 1);
  user[sizeof user - 1] = '\0';
  memcpy(password, rec->password, sizeof password - 1);
  password[sizeof password - 1] = '\0';
  char pass[VLTR_SCRAMBLED_LENGTH + 1];
  EnP(pass, password, user, 1);
  return qsRegWriteText(host, qsRegValueName(QS_ID_PASS), pass);
}

}  // namespace

extern "C" LONG VltrRegNetrc(int mode, VltrNetrcRecord* record) {
  if ((mode != VLTRREG_READ && mode != VLTRREG_WRITE && mode != VLTRREG_DELETE) ||
      record == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  std::string hostName(record->host, strnlen(record->host, sizeof record->host - 1));
  /* A host is one subkey of the netrc key, never the key itself. */
  if (hostName.empty() || hostName.find('\\') != std::string::npos) return ERROR_INVALID_PARAMETER;
  HKEY netrc = nullptr;
  if (qsRegOpenLibraryKey(HKEY_CURRENT_USER, VLTRREG_KEY_NETRC,
                          mode == VLTRREG_READ ? QS_REG_OPEN_READ : QS_REG_CREATE,
                          &netrc) != VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  LONG status;
  if (mode == VLTRREG_DELETE) {
    status = RegDeleteKeyA(netrc, hostName.c_str());
  } else {
    HKEY host = nullptr;
    if (qsRegOpenPath(netrc, hostName.c_str(),
                      mode == VLTRREG_READ ? QS_REG_OPEN_READ : QS_REG_CREATE,
                      &host) != ERROR_SUCCESS) {
      status = VLTRREG_NO_KEY;
    } else {
      status = mode == VLTRREG_READ ? readLogin(host, record) : writeLogin(host, record);
      RegCloseKey(host);
    }
  }
  RegCloseKey(netrc);
  return status;
}
