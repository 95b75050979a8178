/* Writes an ini file through regutil, then ends abnormally with 255. */
call RxFuncAdd 'SysLoadFuncs', 'regutil', 'SysLoadFuncs'
call SysLoadFuncs
call SysIni 'test.ini', 'App', 'Key', 'Value'
exit 255
