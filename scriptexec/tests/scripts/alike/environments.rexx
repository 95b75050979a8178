/* Shows the command environment and sends commands to it by name. */
say 'default:' address()
address system 'echo sent to system'
say 'rc:' rc
address system
'exit 3'
say 'rc after exit 3:' rc
