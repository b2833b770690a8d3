/*
** The library's value-name string table: the names of the registry values
** (and of the few keys) the functions use, by their fixed ids. Lookups copy
** at most 80 characters, as the names are short.
*/
#include "reglib/reglib_internal.h"

namespace {

struct ValueName {
  UINT id;
  const char* name;
};

const ValueName kValueNames[] = {
    {1, "Software"},         {2, "Veltrano"},      {3, "VELTRANODIR"},
    {4, "VELTRANOSERVER"},   {9, "DBANSIWARN"},    {10, "DBDATE"},
    {11, "DBLANG"},          {12, "DBMONEY"},      {13, "DBPATH"},
    {14, "DBTEMP"},          {15, "DB_LOCALE"},    {16, "CLIENT_LOCALE"},
    {17, "CONRETRY"},        {18, "CONTIME"},      {20, "HOST"},
    {21, "USER"},            {22, "PASS"},         {23, "SERVICE"},
    {24, "PROTOCOL"},        {25, "PROTOCOLLIST"}, {26, "DELIMIDENT"},
    {27, "AskPassword"},     {30, "DBNLS"},        {31, "COLLCHAR"},
    {32, "LANG"},            {33, "LC_COLLATE"},   {34, "LC_CTYPE"},
    {35, "LC_MONETARY"},     {36, "LC_NUMERIC"},   {37, "LC_TIME"},
    {38, "DBTIME"},          {39, "VELTRANOSQLHOSTS"}, {41, "netrc"},
    {42, "OPTIONS"},         {43, "FET_BUFF_SIZE"}, {44, "CC8BITLEVEL"},
    {45, "ESQLMF"},          {47, "GL_DATE"},      {48, "GL_DATETIME"},
    {51, "DBALSBC"},         {52, "DBAPICODE"},    {53, "DBASCIIBC"},
    {54, "DBCENTURY"},       {55, "DBCODESET"},    {56, "DBCONNECT"},
    {57, "DBCSCONV"},        {58, "DBCSOVERRIDE"}, {59, "DBCSWIDTH"},
    {60, "DBFLTMSK"},        {61, "DBMONEYSCALE"}, {62, "DBSS2"},
    {63, "DBSS3"},
};

}  // namespace

const char* qsRegValueName(UINT id) {
  for (const ValueName& v : kValueNames) {
    if (v.id == id) return v.name;
  }
  return nullptr;
}
