/* Asks a command whether standard output is open, noting its answer in a file. */
'test -e /dev/fd/1'
call lineout 'rc.txt', rc
