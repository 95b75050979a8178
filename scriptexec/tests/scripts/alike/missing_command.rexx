/* Runs a command that does not exist, trapping the condition it raises. */
signal on failure
signal on error
'no-such-command-anywhere 2>/dev/null'
say 'not reached'
exit 0
failure:
say 'failure' rc
exit 5
error:
say 'error' rc
exit 6
