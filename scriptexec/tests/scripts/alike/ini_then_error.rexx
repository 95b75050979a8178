/* Writes an ini file through regutil, then stops at a REXX error. */
call RxFuncAdd 'SysLoadFuncs', 'regutil', 'SysLoadFuncs'
call SysLoadFuncs
call SysIni 'test.ini', 'App', 'Key', 'Value'
say 'total:' 4 + 'x'
