// What a run of box-volume is weighed against: a program that does nothing.
int main()
{
	return 0;
}
