/* Traps a failing command and ends with a code of its own. */
signal on error
say 'checking'
'test -d no-such-directory'
say 'not reached'
exit 0
error:
say 'command failed with rc' rc 'at line' sigl
exit 4
