// Entry point of the installer.
int main(int, const char**)
{
	return 0;
}
