// An empty program that only carries the project's version stamp.
int main()
{
    return 0;
}
